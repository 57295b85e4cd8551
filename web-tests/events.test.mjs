// Native events reach the page's listeners through the bridge: payloads are
// unwrapped, empty ones dropped, and unlisten stops delivery.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness } from './harness.mjs';

let harness;
let page;
before(async () => {
  harness = await openHarness();
  page = await harness.openPage();
  await page.evaluate(() => {
    window.received = { progress: [], complete: [] };
    window.progressHandle = window.electronAPI.onProcessingProgress((data) => window.received.progress.push(data));
    window.completeResult = window.electronAPI.onProcessingComplete((data) => window.received.complete.push(data));
  });
  // Registration completes asynchronously: emit until the first event arrives.
  for (let attempt = 0; attempt < 100; ++attempt) {
    await harness.emit('processing-complete', { processed: 0, total: 0 });
    if (await page.evaluate(() => window.received.complete.length > 0)) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await page.evaluate(() => { window.received.complete = []; });
});
after(async () => { await harness.close(); });

// Emits the events, then a completion marker; events arrive in order, so
// once the marker is there every event before it has been delivered.
async function deliver(events) {
  for (const [name, payload] of events) await harness.emit(name, payload);
  await harness.emit('processing-complete', { marker: true });
  await page.waitForFunction(() => window.received.complete.some((data) => data.marker));
  return page.evaluate(() => {
    const got = window.received;
    window.received = { progress: [], complete: [] };
    return { progress: got.progress, complete: got.complete.filter((data) => !data.marker) };
  });
}

test('a listener receives the payload of an emitted event', async () => {
  const got = await deliver([
    ['processing-progress', { processed: 1, total: 4, progress: 25 }],
    ['processing-complete', { processed: 4, total: 4 }],
  ]);
  assert.deepEqual(got, { progress: [{ processed: 1, total: 4, progress: 25 }], complete: [{ processed: 4, total: 4 }] });
});

test('missing, null and empty-object payloads are dropped; other values pass unchanged', async () => {
  const got = await deliver([
    ['processing-progress', {}],
    ['processing-progress', null],
    ['processing-progress', '{"processed":1,"total":2}'],
    ['processing-progress', []],
    ['processing-progress', 0],
    ['folder-opened', { folderPath: '/p' }],
  ]);
  assert.deepEqual(got.progress, ['{"processed":1,"total":2}', [], 0]);
});

test('onProcessingProgress gives a handle whose unlisten stops delivery; onProcessingComplete gives nothing', async () => {
  assert.equal(await page.evaluate(() => window.completeResult), undefined);
  await page.evaluate(() => window.progressHandle.unlisten());
  const got = await deliver([['processing-progress', { processed: 2, total: 4, progress: 50 }]]);
  assert.deepEqual(got.progress, []);
});
