// The edit dialog and the batch screen through page-host and the real
// generation and save commands, against the services' stand-ins.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { openHarness } from './harness.mjs';
import { PictureFolders, readWithExiftool, storeResult } from './library.mjs';
import { answerBox, isShown, listState, messageBox, openFolder, traceCalls, waitForList, waitForTracedAnswers }
  from './screens.mjs';
import { startStandIns } from './stand-ins.mjs';

let standIns;
let harness;
let page;
const folders = new PictureFolders('lexin-editing-');
before(async () => {
  standIns = await startStandIns();
  harness = await openHarness({ env: standIns.env });
  page = await harness.openPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.waitForFunction(() => document.getElementById('loading').style.display === 'none');
  await page.fill('#email', 'demo@example.com');
  await page.fill('#password', 'demo');
  await page.click('#loginButton');
  await page.waitForFunction(() => document.getElementById('login').style.display === 'none'
    && document.getElementById('isOverdueHidden').value === '0');
  // The demo user stored Getty and English; the normal style writes both languages.
  await page.click('#gettyornormal2');
  await page.waitForFunction(() => document.getElementById('method').value === '0');
});
after(async () => {
  await harness.close();
  await standIns.close();
  await folders.removeAll();
});

// The text of the plain alert that the action brings up (accepted by the page's handler).
async function alertAfter(action) {
  const alerted = page.waitForEvent('dialog');
  await action();
  return (await alerted).message();
}

function rowSelector(name) {
  return `#iptcList tr.iptcitem[data-filename="${name}"]`;
}

// Holds the page's calls of one command until the test lets them go on.
async function holdCommand(command) {
  const held = [];
  let notify = () => {};
  await page.route('**/__host/invoke', (route) => {
    if (JSON.parse(route.request().postData()).cmd !== command) return route.continue();
    held.push(route);
    notify();
    return undefined;
  });
  return {
    held,
    async waitForHeld(count) {
      while (held.length < count) await new Promise((resolve) => { notify = resolve; });
    },
    releaseOne() { return held.shift().continue(); },
    async releaseAll() {
      while (held.length > 0) await held.shift().continue();
      await page.unroute('**/__host/invoke');
    },
  };
}

const NORMAL = { lexinharbour: 'lexinharbour', method: 0, isdone: 1, iskeywords: 1, isgetty: 0, enorcn: 0,
  title_en: 'Harbour', title_cn: '港口', description_en: 'A harbour at dusk', description_cn: '黄昏的港口',
  keywords_en: ['harbour', 'dusk'], keywords_cn: '港口,黄昏', adobe_category: 'Travel', shutterstock_category: 'Nature' };

test('each kind of result opens its own layout of the dialog', async () => {
  const folder = await folders.with([{ name: 'g.jpg' }, { name: 'n.jpg' }, { name: 'p.jpg', width: 30, height: 20 },
    { name: 'u.jpg' }]);
  storeResult(path.join(folder, 'n.jpg'), NORMAL);
  storeResult(path.join(folder, 'g.jpg'), { lexinharbour: 'lexinharbour', method: 4, isdone: 1, iskeywords: 1,
    isgetty: 1, enorcn: 0, title: 'G <b>title</b>', description: 'G description', keywords: ['g1', 'g2', 'g3'] });
  storeResult(path.join(folder, 'p.jpg'), { lexinharbour: 'lexinharbour', method: 2, isdone: 1, iskeywords: 0,
    isgetty: 0, enorcn: 0, prompt1: 'one', prompt2: 'two', prompt3: 'three', prompt4: 'four', prompt5: 'five' });
  await openFolder(harness, page, folder);

  const open = async (name) => {
    await page.click(`${rowSelector(name)} #detailmodify`);
    await page.waitForSelector('#single_image_edit_panel', { state: 'visible' });
    // The dialog shows the picture itself, asked for by the page.
    await page.waitForFunction((file) => Array.from(document.querySelectorAll('#single_image_edit_panel .edit-preview img'))
      .some((img) => img.src.endsWith(encodeURIComponent(file)) && img.complete && img.naturalWidth > 0),
    path.join(folder, name));
    return page.evaluate(() => {
      const value = (id) => document.getElementById('single_image_edit_panel_' + id).value;
      const shown = (id) => document.getElementById('single_image_edit_panel_' + id).checkVisibility();
      return {
        method: document.getElementById('single_image_edit_panel_method').value,
        shown: ['title_en', 'title_cn', 'Adobe_category', 'prompt1'].filter(shown),
        title: value('title_en'), keywords: value('keywords_en'), count: value('keywords_en_length') ||
          document.getElementById('single_image_edit_panel_keywords_en_length').textContent,
        adobe: value('Adobe_category'), prompt: value('prompt1'),
      };
    });
  };
  const close = async (button) => {
    await page.click(button);
    await page.waitForSelector('#single_image_edit_panel', { state: 'hidden' });
  };

  let view = await open('n.jpg');
  assert.deepEqual([view.method, view.shown, view.title, view.keywords, view.count, view.adobe],
    ['0', ['title_en', 'title_cn', 'Adobe_category'], 'Harbour', 'harbour,dusk', '2', 'Travel']);
  await close('#single_image_edit_panel_close_01');
  // Read back from the picture, an enhanced Getty result is a Getty one.
  view = await open('g.jpg');
  assert.deepEqual([view.method, view.shown, view.title, view.keywords, view.count],
    ['1', ['title_en'], 'G <b>title</b>', 'g1,g2,g3', '3']);
  await close('#single_image_edit_panel_close_01');
  view = await open('p.jpg');
  assert.deepEqual([view.method, view.shown, view.prompt], ['2', ['prompt1'], 'one --ar 30:20']);
  await close('#single_image_edit_panel_close_2');

  assert.equal(await alertAfter(() => page.click(`${rowSelector('u.jpg')} #detailmodify`)),
    '当前图片未获取关键词，请先获取关键词');
  assert.equal(await isShown(page, '#single_image_edit_panel'), false);
});

test('an edited result is saved into the picture; the save button waits for the save', async () => {
  await page.click(`${rowSelector('n.jpg')} #detailmodify`);
  await page.waitForSelector('#single_image_edit_panel', { state: 'visible' });
  await page.fill('#single_image_edit_panel_title_en', 'Harbour, "edited"');
  await page.fill('#single_image_edit_panel_keywords_en', 'red，blue, ,green ');
  const saves = await holdCommand('save_single_image');
  const alerted = page.waitForEvent('dialog');
  await page.click('#single_image_edit_panel_save');
  await saves.waitForHeld(1);
  assert.equal(await page.isDisabled('#single_image_edit_panel_save'), true);
  await saves.releaseAll();
  assert.equal((await alerted).message(), '保存成功');
  assert.equal(await page.isEnabled('#single_image_edit_panel_save'), true);
  await page.click('#single_image_edit_panel_close_01');
  const folder = await page.evaluate(() => document.getElementById('workingDirectory').textContent);
  const written = readWithExiftool(path.join(folder, 'n.jpg'));
  assert.equal(written.Title, 'Harbour, "edited"');
  assert.deepEqual(written.Subject, ['red', 'blue', 'green']);
  const record = JSON.parse(written.UserComment);
  assert.deepEqual([record.method, record.title_cn, record.keywords_en], [0, '港口', ['red', 'blue', 'green']]);
  // The row is drawn again from the library: the same place, the new counts.
  assert.equal(await page.evaluate((s) => document.querySelector(s + ' #tdkeywords .tdcount').textContent,
    rowSelector('n.jpg')), '共3个词');
});

test('a picture generated from its row in enhanced Getty mode is edited and saved under method 4', async () => {
  await page.click('#gettyornormal2');
  await page.click('#keywordsortingenhance2');
  await page.waitForFunction(() => document.getElementById('method').value === '4');
  await page.click(`${rowSelector('u.jpg')} #get-keywords`);
  await page.waitForFunction((s) => document.querySelector(s)?.dataset.isdone === 'true', rowSelector('u.jpg'));
  assert.match(await page.textContent(`${rowSelector('u.jpg')} #tdtitle .tdlabel`), /^Getty版 标题$/);

  await page.click(`${rowSelector('u.jpg')} #detailmodify`);
  await page.waitForSelector('#single_image_edit_panel', { state: 'visible' });
  assert.equal(await page.inputValue('#single_image_edit_panel_method'), '4');
  await page.fill('#single_image_edit_panel_description_en', 'described again');
  assert.equal(await alertAfter(() => page.click('#single_image_edit_panel_save')), '保存成功');
  await page.click('#single_image_edit_panel_close_01');
  const folder = await page.evaluate(() => document.getElementById('workingDirectory').textContent);
  const record = JSON.parse(readWithExiftool(path.join(folder, 'u.jpg')).UserComment);
  assert.deepEqual([record.method, record.isgetty, record.description], [4, 1, 'described again']);

  await page.click('#keywordsortingenhance2');
  await page.click('#gettyornormal2');
  await page.waitForFunction(() => document.getElementById('method').value === '0');
});

async function openBatchOf(count) {
  const folder = await folders.with(Array.from({ length: count }, (_, i) => ({ name: `b${String(i).padStart(2, '0')}.jpg` })));
  await openFolder(harness, page, folder);
  await page.click('#selectall');
  await waitForList(page, { selected: String(count) });
  await page.click('#getkeywords_batch');
  await page.waitForSelector('#batch_result_panel', { state: 'visible' });
  return folder;
}

async function closeBatch() {
  await page.click('#closebatchpanel');
  await page.waitForSelector('#batch_result_panel', { state: 'hidden' });
  await waitForList(page, { selected: '0' });
}

test('a batch of 20 runs at most 15 at once, shows its progress and reports the outcome', async () => {
  await standIns.resetStats();
  await openBatchOf(20);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('batch_result_panel_title').textContent,
    document.getElementById('batch_total_count').textContent]), ['批量处理中英文关键词，写入英文关键词', '20']);
  await page.click('#startbatch');
  assert.deepEqual(await messageBox(page), { title: '处理完成！', message: '批量处理完成！共成功处理 20 个项目，失败 0 个。',
    buttons: ['确定'], help: null });
  await answerBox(page, '确定');
  const stats = await standIns.stats();
  assert.equal(stats.generation_requests, 20);
  assert.ok(stats.generation_peak_in_flight <= 15, JSON.stringify(stats));
  assert.deepEqual(await page.evaluate(() => [document.getElementById('batch_current_index').textContent,
    document.getElementById('successcount').textContent]), ['20', '20']);
  assert.ok((await page.evaluate(() => Array.from(document.querySelectorAll('#iptcList tr.iptcitem'))
    .every((row) => row.dataset.isdone === 'true'))));
  await closeBatch();
});

test('the balance shown at the end of a run counts every picture saved, also when charges are slow', async () => {
  const before = (await standIns.state()).users['demo@example.com'].balance;
  await openBatchOf(8);
  // More charges wait for a reply than go out at once.
  await standIns.script({ path: '/api/client_insertdeductions', answer: 'good', delay_ms: 1000, times: 8 });
  await page.click('#startbatch');
  assert.equal((await messageBox(page)).title, '处理完成！');
  assert.equal(await page.evaluate(() => document.getElementById('balance').textContent), String(before - 8));
  await answerBox(page, '确定');
  await closeBatch();
});

test('answers that fail are counted and the run still ends', async () => {
  await openBatchOf(6);
  await standIns.script({ path: '/normal', close: true, times: 2 });
  await page.click('#startbatch');
  const box = await messageBox(page);
  assert.deepEqual([box.title, box.message.split('\n')[0]], ['处理完成！', '批量处理完成！共成功处理 4 个项目，失败 2 个。']);
  await answerBox(page, '确定');
  await closeBatch();
});

test('Stop lets the calls in flight answer and counts them; Start stays disabled until then', async () => {
  await openBatchOf(20);
  const calls = await holdCommand('get_normal_keywords');
  await page.click('#startbatch');
  await calls.waitForHeld(15);
  assert.equal(calls.held.length, 15);
  await page.click('#stopbatch');
  await answerBox(page, '确定');
  await calls.releaseOne();
  await page.waitForFunction(() => document.getElementById('batch_current_index').textContent === '1');
  assert.equal(await page.isDisabled('#startbatch'), true);
  assert.equal(calls.held.length, 14, 'no picture starts after the stop');
  await calls.releaseAll();
  const box = await messageBox(page);
  assert.deepEqual(box, { title: '提示!', message: '用户停止处理\n已处理的图片：成功 15 个，失败 0 个。', buttons: ['确定'], help: null });
  await answerBox(page, '确定');
  // The run refreshes the balance after the box, then gives Start back.
  await page.waitForFunction(() => !document.getElementById('startbatch').disabled);
  assert.equal(await page.isDisabled('#stopbatch'), true);
  assert.equal((await standIns.stats()).generation_in_flight, 0);
  await closeBatch();
  assert.equal((await listState(page)).filtered, '5');
});

test('closing the batch screen shows the first page of the unfinished pictures, whatever page was shown', async () => {
  const folder = await folders.with(Array.from({ length: 25 }, (_, i) => ({ name: `c${String(i).padStart(2, '0')}.jpg` })));
  await openFolder(harness, page, folder);
  for (const shown of ['2', '3']) {
    await page.click('#nextPage');
    await waitForList(page, { page: shown });
  }
  await page.click('#selectall');
  await waitForList(page, { selected: '25' });
  await page.click('#getkeywords_batch');
  await page.waitForSelector('#batch_result_panel', { state: 'visible' });
  await traceCalls(page, ['loadfromsqlite']);
  await closeBatch();
  await waitForTracedAnswers(page);
  const state = await listState(page);
  assert.deepEqual([state.page, state.pages, state.filtered, state.files[0]], ['1', '3', '25', 'c00.jpg']);
});

test('a save refused by the system names the write permission; other failures show no empty brackets', async () => {
  const folder = await folders.with([{ name: 'refused.jpg' }]);
  await openFolder(harness, page, folder);
  let reply;
  await page.route('**/__host/invoke', (route) => {
    if (JSON.parse(route.request().postData()).cmd !== 'get_normal_keywords') return route.continue();
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value: reply }) });
  });
  const cases = [
    // writefile of the save reply, the box's title and message
    ['error: Failed to write metadata: IO error: Read-only file system (os error 30)', '写入权限不足',
      (w) => w + '\n\n点击下方链接查看解决方法。'],
    ['error: Failed to write metadata: IO error: Operation not permitted (os error 1)', '写入权限不足',
      (w) => w + '\n\n点击下方链接查看解决方法。'],
    ['error: Failed to write metadata: [ERR402] Parse error: damaged', '提示!',
      (w) => w + '写入关键词失败，请检查文件或联系客服。'],
  ];
  try {
    for (const [writefile, title, message] of cases) {
      reply = { writefile };
      await page.click(`${rowSelector('refused.jpg')} #get-keywords`);
      const box = await messageBox(page);
      assert.deepEqual([box.title, box.message], [title, message(writefile)]);
      await answerBox(page, '确定');
      assert.equal(await page.textContent(`${rowSelector('refused.jpg')} #errorinfo`),
        '文件写入关键词失败，请检查文件或联系客服' + writefile + '  ');
    }
  } finally {
    await page.unroute('**/__host/invoke');
  }
});
