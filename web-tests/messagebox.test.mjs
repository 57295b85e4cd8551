// The bridge's in-page message box.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness } from './harness.mjs';

let harness;
let page;
before(async () => {
  harness = await openHarness();
  page = await harness.openPage();
});
after(async () => { await harness.close(); });

// Opens a box and keeps its promise on the page as window.boxResult(s).
function openBox(...args) {
  return page.evaluate((values) => {
    window.boxResults = window.boxResults || [];
    const slot = window.boxResults.length;
    window.boxResults.push('pending');
    window.electronAPI.dialogshowMessageBox(...values).then((index) => { window.boxResults[slot] = index; });
    return slot;
  }, args);
}

function result(slot) {
  return page.waitForFunction((s) => window.boxResults[s] !== 'pending' && { index: window.boxResults[s] }, slot)
    .then((handle) => handle.jsonValue())
    .then((settled) => settled.index);
}

const overlay = '#custom-message-box-overlay';

test('a pressed button resolves its index and removes the box', async () => {
  const slot = await openBox('标题', '正文', 'info', ['取消', '继续', '帮助']);
  const look = await page.evaluate(() => {
    const box = document.querySelector('#custom-message-box-overlay');
    const buttons = Array.from(box.querySelectorAll('button'));
    const style = getComputedStyle(box);
    return {
      buttons: buttons.map((b) => [b.textContent, getComputedStyle(b).backgroundColor]),
      icon: box.querySelector('.custom-message-box-icon').textContent,
      iconColour: getComputedStyle(box.querySelector('.custom-message-box-icon')).backgroundColor,
      zIndex: style.zIndex,
      backdrop: style.backgroundColor,
    };
  });
  assert.deepEqual(look.buttons, [['取消', 'rgb(2, 139, 191)'], ['继续', 'rgb(255, 255, 255)'], ['帮助', 'rgb(255, 255, 255)']]);
  assert.equal(look.icon, 'ℹ');
  assert.equal(look.iconColour, 'rgb(2, 139, 191)');
  assert.equal(look.zIndex, '999999');
  assert.equal(look.backdrop, 'rgba(0, 0, 0, 0.45)');
  await page.click(`${overlay} button:has-text("继续")`);
  assert.equal(await result(slot), 1);
  assert.equal(await page.locator(overlay).count(), 0);
});

test('text is escaped: markup in the title, message and labels shows as characters', async () => {
  const slot = await openBox('<b>粗</b>', '第一行\n<img src=x onerror="window.pwned=1">&amp;', 'error',
    ['<i>好</i>', { label: '"引号"' }, { other: 1 }]);
  const look = await page.evaluate(() => {
    const box = document.querySelector('#custom-message-box-overlay');
    return {
      title: box.querySelector('.custom-message-box-title').textContent,
      body: box.querySelector('.custom-message-box-body').innerText,
      lineBreaks: box.querySelectorAll('.custom-message-box-body br').length,
      elements: box.querySelectorAll('b, img, i').length,
      buttons: Array.from(box.querySelectorAll('button')).map((b) => b.textContent),
      icon: box.querySelector('.custom-message-box-icon').textContent,
      iconColour: getComputedStyle(box.querySelector('.custom-message-box-icon')).backgroundColor,
    };
  });
  assert.deepEqual(look, {
    title: '<b>粗</b>',
    body: '第一行\n<img src=x onerror="window.pwned=1">&amp;',
    lineBreaks: 1,
    elements: 0,
    buttons: ['<i>好</i>', '"引号"', '确定'],
    icon: '✕',
    iconColour: 'rgb(231, 76, 60)',
  });
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  await page.keyboard.press('Escape');
  assert.equal(await result(slot), 0);
});

test('Escape and a click on the backdrop resolve 0; an empty list shows one 确定 button', async () => {
  const first = await openBox('t', 'm', 'warning', []);
  assert.deepEqual(await page.locator(`${overlay} button`).allTextContents(), ['确定']);
  await page.keyboard.press('Escape');
  assert.equal(await result(first), 0);
  assert.equal(await page.locator(overlay).count(), 0);

  const second = await openBox('t', 'm');
  await page.mouse.click(5, 5);
  assert.equal(await result(second), 0);
  assert.equal(await page.locator(overlay).count(), 0);
});

test('a second box closes the first, whose caller receives 0', async () => {
  const first = await openBox('一', 'm', 'info', ['a', 'b']);
  const second = await openBox('二', 'm', 'info', ['a', 'b']);
  assert.equal(await result(first), 0);
  assert.equal(await page.locator(overlay).count(), 1);
  assert.equal(await page.locator(`${overlay} .custom-message-box-title`).textContent(), '二');
  await page.click(`${overlay} button:has-text("b")`);
  assert.equal(await result(second), 1);
});

test('the help link opens through the shell opener and the box stays open', async () => {
  const slot = await openBox('写入权限不足', '失败', 'warning', ['确定'], { url: 'https://www.brelvanto.com/fix-write-permission.html' });
  const link = page.locator(`${overlay} .custom-message-box-help a`);
  assert.equal(await link.textContent(), '🔗 查看解决方法');
  assert.equal(await link.evaluate((a) => getComputedStyle(a).color), 'rgb(222, 129, 31)');
  await link.click();
  assert.deepEqual(await page.evaluate(() => window.__pageHostOpened),
    ['https://www.brelvanto.com/fix-write-permission.html']);
  assert.equal(await page.locator(overlay).count(), 1);
  await page.click(`${overlay} button`);
  assert.equal(await result(slot), 0);
});

test('no help row without a url', async () => {
  const slot = await openBox('t', 'm', 'info', ['ok'], { label: 'only a label' });
  assert.equal(await page.locator(`${overlay} .custom-message-box-help`).count(), 0);
  await page.keyboard.press('Escape');
  assert.equal(await result(slot), 0);
});
