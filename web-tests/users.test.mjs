// The picture list across a change of user, through page-host and the real
// account and library commands, against the account service's stand-in with
// two users of their own page sizes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { openHarness } from './harness.mjs';
import { PictureFolders } from './library.mjs';
import { listState, loadedPage, openFolder, traceCalls, tracedCalls } from './screens.mjs';
import { startStandIns } from './stand-ins.mjs';

const user = (email, selectpagesize) => ({ email, password: 'secret-' + selectpagesize, userid: 3000 + selectpagesize,
  balance: 100, getuncountedfee: 0, isoverdue: 0, single_client_maximum_concurrent_quantity: 1, selectpagesize,
  enorcn: 0, gettyornormal: 0, keywordsorprompt: 1 });
const TEN = user('ten@example.com', 10);
const FIFTY = user('fifty@example.com', 50);
const PICTURES = Array.from({ length: 13 }, (_, i) => `q${String(i + 1).padStart(2, '0')}.jpg`);

let standIns;
let harness;
let page;
const folders = new PictureFolders('lexin-users-');
before(async () => {
  const usersFolder = await folders.with([]);
  const usersFile = path.join(usersFolder, 'users.json');
  await writeFile(usersFile, JSON.stringify({ users: [TEN, FIFTY] }));
  standIns = await startStandIns(['--users', usersFile]);
  harness = await openHarness({ env: standIns.env });
  page = await loadedPage(harness);
});
after(async () => {
  await harness.close();
  await standIns.close();
  await folders.removeAll();
});

async function signIn(account) {
  await page.fill('#email', account.email);
  await page.fill('#password', account.password);
  await page.click('#loginButton');
  await page.waitForFunction((email) => document.getElementById('login').style.display === 'none'
    && document.getElementById('user-name').textContent === email, account.email);
}

async function signOut() {
  await page.click('#myDropdownBtn');
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
}

// Rows, page, pages and the selector once the list shows this many rows and pages.
async function listAt(rows, pages) {
  await page.waitForFunction(([wantedRows, wantedPages]) => {
    const navigator = document.getElementById('navigator');
    return navigator !== null && navigator.dataset.totalpage === wantedPages
      && document.querySelectorAll('#iptcList tr.iptcitem').length === wantedRows;
  }, [rows, String(pages)]);
  const state = await listState(page);
  return { rows: state.files.length, page: state.page, pages: state.pages, filtered: state.filtered,
    pageSize: await page.inputValue('#selectpagesize') };
}

// Presses 下一页 and gives the list once any load it started has been drawn.
async function nextPage() {
  await tracedCalls(page, { clear: true });
  await page.click('#nextPage');
  const loads = await tracedCalls(page);
  if (loads.length > 0) await page.waitForFunction(() => window.bridgeTrace.every((call) => call.answered));
  return { loads: loads.length, state: await listState(page) };
}

test('the next user to sign in sees the list at that user\'s page size, from its first page', async () => {
  await signIn(TEN);
  await openFolder(harness, page, await folders.with(PICTURES.map((name) => ({ name }))));
  assert.deepEqual(await listAt(10, 2), { rows: 10, page: '1', pages: '2', filtered: '13', pageSize: '10' });
  await traceCalls(page, ['loadfromsqlite']);
  let next = await nextPage();
  assert.deepEqual([next.loads, next.state.page, next.state.files], [1, '2', PICTURES.slice(10)]);

  await signOut();
  await signIn(FIFTY);
  assert.deepEqual(await listAt(13, 1), { rows: 13, page: '1', pages: '1', filtered: '13', pageSize: '50' });
  assert.deepEqual((await listState(page)).files, PICTURES);
  // On the only page, 下一页 loads nothing and leaves the list as it is.
  next = await nextPage();
  assert.deepEqual([next.loads, next.state.page, next.state.pages, next.state.files.length], [0, '1', '1', 13]);

  await signOut();
  await signIn(TEN);
  assert.deepEqual(await listAt(10, 2), { rows: 10, page: '1', pages: '2', filtered: '13', pageSize: '10' });
  next = await nextPage();
  assert.deepEqual([next.loads, next.state.page, next.state.files], [1, '2', PICTURES.slice(10)]);
});
