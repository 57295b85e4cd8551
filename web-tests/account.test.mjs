// The sign-in panel and the account display through page-host and the real
// account commands, against the account service's stand-in.
import { after, before, test } from 'node:test';
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { openHarness } from './harness.mjs';
import { answerBox, isShown, messageBox } from './screens.mjs';
import { startStandIns } from './stand-ins.mjs';

let standIns;
let harness;
before(async () => {
  standIns = await startStandIns();
  harness = await openHarness({ env: standIns.env });
});
after(async () => {
  await harness.close();
  await standIns.close();
});

async function startPage() {
  const page = await harness.openPage();
  await page.waitForFunction(() => document.getElementById('loading').style.display === 'none');
  return page;
}

async function signIn(page, email, password) {
  await page.fill('#email', email);
  await page.fill('#password', password);
  await page.click('#loginButton');
}

function accountView(page) {
  return page.evaluate(() => ({
    signInShown: getComputedStyle(document.getElementById('login')).display !== 'none',
    user: document.getElementById('user-name').textContent,
    balance: document.getElementById('balance').textContent,
    uncounted: document.getElementById('getuncountedfee').textContent,
    overdue: document.getElementById('isOverdueHidden').value,
    overdueShown: getComputedStyle(document.getElementById('isOverdue')).display !== 'none',
    bar: getComputedStyle(document.querySelector('.status-bar')).backgroundColor,
    email: document.getElementById('email').value,
    password: document.getElementById('password').value,
    pageSize: document.getElementById('selectpagesize').value,
    switches: ['enorcn', 'gettyornormal', 'keywordsorprompt', 'method'].map((id) => document.getElementById(id).value),
    batch: document.getElementById('getkeywords_batch').textContent,
  }));
}

async function signedIn(page, email) {
  await page.waitForFunction((expected) => document.getElementById('login').style.display === 'none'
    && document.getElementById('user-name').textContent === expected
    && document.getElementById('isOverdueHidden').value !== '', email);
}

test('a refused sign-in says why, and the button can be used again', async () => {
  const page = await startPage();
  assert.equal(await isShown(page, '#login'), true);
  await signIn(page, 'demo@example.com', 'wrong');
  const box = await messageBox(page);
  assert.equal(box.title, '登录失败!');
  assert.notEqual(box.message, '');
  await answerBox(page, '确定');
  assert.equal(await page.isEnabled('#loginButton'), true);
  assert.equal(await isShown(page, '#login'), true);
  await page.close();
});

test('signing in shows the account and the stored choices; the password is emptied, the e-mail kept', async () => {
  const page = await startPage();
  await signIn(page, 'demo@example.com', 'demo');
  await signedIn(page, 'demo@example.com');
  assert.deepEqual(await accountView(page), {
    signInShown: false, user: 'demo@example.com', balance: '500', uncounted: '0', overdue: '0', overdueShown: false,
    bar: 'rgb(255, 255, 255)', email: 'demo@example.com', password: '', pageSize: '10',
    // The stored English and Getty: the language switch shows 写英, the style switch Getty, method 1.
    switches: ['0', '1', '1', '1'], batch: '写关键词',
  });
  await page.close();
});

test('stored Chinese and normal style hold the style switch; a page size outside the list selects none', async () => {
  const page = await startPage();
  await page.click('#myDropdownBtn');
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
  await signIn(page, 'chinese@example.com', 'chinese');
  await signedIn(page, 'chinese@example.com');
  await page.waitForFunction(() => document.getElementById('balance').textContent === '20');
  const view = await accountView(page);
  assert.deepEqual([view.pageSize, view.switches, view.balance, view.uncounted], ['', ['1', '0', '1', '0'], '20', '3']);
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.switch.disabled')).map((s) => s.id)),
    ['gettyornormal2']);
  await page.click('#myDropdownBtn');
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
  await signIn(page, 'demo@example.com', 'demo');
  await signedIn(page, 'demo@example.com');
  await page.close();
});

test('a saved sign-in opens the main screen at start, and signing out brings the panel back', async () => {
  const page = await startPage();
  await signedIn(page, 'demo@example.com');
  await page.click('#myDropdownBtn');
  assert.equal(await isShown(page, '#myDropdown'), true);
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
  const view = await accountView(page);
  assert.deepEqual([view.signInShown, view.password], [true, '']);
  assert.equal(await isShown(page, '#myDropdown'), false, 'the menu closes with the sign-out');
  const again = await startPage();
  assert.equal(await isShown(again, '#login'), true);
  await again.close();
  await page.close();
});

test('a sign-out that takes long shows that it works, and clicks meant for the sign-in card reach nothing behind', async () => {
  const page = await startPage();
  await signIn(page, 'demo@example.com', 'demo');
  await signedIn(page, 'demo@example.com');
  // The sign-out is held unanswered, as a keyring that does not answer holds it.
  let asked;
  let release;
  const signOutAsked = new Promise((resolve) => { asked = resolve; });
  const answerHeld = new Promise((resolve) => { release = resolve; });
  await page.route('**/__host/invoke', async (route) => {
    if (JSON.parse(route.request().postData()).cmd !== 'logout') return route.continue();
    asked();
    await answerHeld;
    return route.continue();
  });
  const before = await accountView(page);
  await page.click('#myDropdownBtn');
  await page.click('#logoutButton');
  await signOutAsked;
  try {
    assert.deepEqual(await page.evaluate(() => {
      const cover = document.getElementById('signing-out');
      return cover && [getComputedStyle(cover).display !== 'none', cover.innerText.trim()];
    }), [true, '正在登出，请稍候...']);
    // Where the sign-in card's fields and button will be, the page has its switches and its menu.
    for (const selector of ['#gettyornormal2', '#enorcn2', '#keywordsortingenhance2', '#myDropdownBtn']) {
      const box = await page.locator(selector).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }
    await page.keyboard.press('Enter');
    assert.deepEqual(await accountView(page), before);
    assert.equal(await isShown(page, '#myDropdown'), false);
  } finally {
    release();
  }
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none'
    && !document.getElementById('signing-out'));
  await page.unroute('**/__host/invoke');
  await page.close();
});

// The probe is shared with the window tests.
const headerFitProbe = readFileSync(new URL('./probes/header-fit.js', import.meta.url), 'utf8');
const headerFit = (page) => page.evaluate(headerFitProbe);

test('at the window\'s 1650 x 1000 the header fits: nothing lies outside, nothing scrolls sideways', async () => {
  const page = await startPage();
  await signIn(page, 'demo@example.com', 'demo');
  await signedIn(page, 'demo@example.com');
  // A long name is cut with an ellipsis rather than pushing the menu off the window.
  await page.evaluate(() => { document.getElementById('user-name').textContent = 'a.rather.long.name.of.a.photographer@example-agency.com'; });
  await page.click('#myDropdownBtn');
  const fit = await headerFit(page);
  assert.deepEqual(fit, { viewport: [1650, 1000], pageWidth: 1650, outside: [], signOutShown: true });
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
  await page.close();
});

test('an overdue account turns the status bar red; a failed refresh keeps it so', async () => {
  const page = await startPage();
  await signIn(page, 'overdue@example.com', 'overdue');
  await signedIn(page, 'overdue@example.com');
  let view = await accountView(page);
  assert.deepEqual([view.overdue, view.overdueShown, view.bar, view.uncounted], ['1', true, 'rgb(255, 0, 0)', '12']);

  await standIns.script({ path: '/api/client_getbalance', status: 500, body: 'down' });
  await page.evaluate(() => window.getbalance());
  view = await accountView(page);
  assert.deepEqual([view.overdue, view.overdueShown, view.bar, view.uncounted], ['1', true, 'rgb(255, 0, 0)', '12']);

  await standIns.setState({ email: 'overdue@example.com', overdue: 0, balance: 30 });
  await page.click('#myDropdownBtn');
  await page.click('#getbalance');
  await page.waitForFunction(() => document.getElementById('isOverdueHidden').value === '0');
  view = await accountView(page);
  assert.deepEqual([view.balance, view.overdueShown, view.bar], ['30', false, 'rgb(255, 255, 255)']);
  // The menu stays open after a refresh; a click beside it closes it.
  await page.mouse.click(5, 300);
  assert.equal(await isShown(page, '#myDropdown'), false);
  await page.click('#myDropdownBtn');
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
  await page.close();
});

test('a first balance refresh that fails shows no overdue state, which is not known yet', async () => {
  const page = await startPage();
  // Every balance request of the sign-in fails: its own, the sign-in check's and the refresh's.
  await standIns.script({ path: '/api/client_getbalance', status: 502, body: '<html>Bad gateway</html>', times: 4 });
  await signIn(page, 'demo@example.com', 'demo');
  await page.waitForFunction(() => document.getElementById('login').style.display === 'none'
    && document.getElementById('user-name').textContent === 'demo@example.com');
  await page.evaluate(() => window.getbalance());
  const view = await accountView(page);
  assert.deepEqual([view.overdueShown, view.overdue, view.bar], [false, '0', 'rgb(255, 255, 255)']);
  await standIns.clearScripts();
  await page.click('#myDropdownBtn');
  await page.click('#logoutButton');
  await page.waitForFunction(() => document.getElementById('login').style.display !== 'none');
  await page.close();
});
