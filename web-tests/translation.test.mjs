// The language-switch screen through page-host and the real translation
// command: the pictures and the list change language, a switch with nothing
// to do says nothing is done, and one that fails for a picture says how many
// pictures were switched and how many failed.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rm, unlink } from 'node:fs/promises';
import path from 'node:path';
import { openHarness } from './harness.mjs';
import { makePictures, readWithExiftool, scratchFolder, storeResult } from './library.mjs';
import { isShown, loadedPage, openFolder, waitForList } from './screens.mjs';

const RECORD = { lexinharbour: 'lexinharbour', method: 0, isdone: 1, iskeywords: 1, isgetty: 0, enorcn: 0,
  title_en: 'Harbour', title_cn: '港口', description_en: 'A harbour at dusk', description_cn: '黄昏的港口',
  keywords_en: ['harbour', 'dusk'], keywords_cn: ['港口', '黄昏'] };

let harness;
let folder;
let page;
before(async () => {
  harness = await openHarness();
  folder = await scratchFolder('lexin-translation-');
  makePictures(folder, [{ name: 'a.jpg' }, { name: 'b.jpg' }, { name: 'u.jpg' }]);
  for (const name of ['a.jpg', 'b.jpg']) {
    storeResult(path.join(folder, name), RECORD, { title: 'Harbour', description: 'A harbour at dusk',
      keywords: ['harbour', 'dusk'] });
  }
  page = await loadedPage(harness);
  await page.evaluate(() => window.jQuery('#login').hide());
});
after(async () => {
  await harness.close();
  await rm(folder, { recursive: true, force: true });
});

test('the language buttons wait for an open folder', async () => {
  assert.deepEqual(await Promise.all(['#en2cn', '#cn2en', '#renamesha'].map((s) => page.isDisabled(s))), [true, true, true]);
  await openFolder(harness, page, folder);
  assert.deepEqual(await Promise.all(['#en2cn', '#cn2en', '#renamesha'].map((s) => page.isEnabled(s))), [true, true, true]);
});

async function switchTo(button) {
  await page.click(button);
  await page.waitForSelector('#translang_back', { state: 'visible' });
  const screen = await page.evaluate(() => ({
    heading: document.querySelector('#translang h1').textContent,
    done: getComputedStyle(document.getElementById('isdone_translate')).display !== 'none'
      ? document.getElementById('isdone_translate').textContent : null,
  }));
  await page.click('#translang_back');
  await page.waitForFunction(() => document.getElementById('translang').style.display === 'none'
    && document.getElementById('fullscreen-gif').style.display === 'none');
  await waitForList(page, { page: '1' });
  return screen;
}

function labels() {
  return page.evaluate(() => Array.from(document.querySelectorAll('#iptcList tr.iptcitem'))
    .map((row) => (row.querySelector('#tdtitle .tdlabel') || { textContent: '' }).textContent));
}

test('switching to Chinese rewrites the pictures and the list, and back again', async () => {
  assert.deepEqual(await switchTo('#en2cn'), { heading: '中文批量写入进行中', done: '已完成' });
  assert.deepEqual(await labels(), ['中文标题', '中文标题', '']);
  assert.equal(readWithExiftool(path.join(folder, 'a.jpg')).Title, '港口');
  assert.equal(await isShown(page, '#translang'), false);

  assert.deepEqual(await switchTo('#cn2en'), { heading: '英文批量写入进行中', done: '已完成' });
  assert.deepEqual(await labels(), ['英文标题', '英文标题', '']);
  assert.equal(readWithExiftool(path.join(folder, 'b.jpg')).Title, 'Harbour');
});

test('a switch with nothing to switch offers only the way back', async () => {
  assert.deepEqual(await switchTo('#cn2en'), { heading: '英文批量写入进行中', done: null });
});

test('a switch that fails for a vanished picture counts the switched and the failed', async () => {
  await unlink(path.join(folder, 'b.jpg'));
  assert.deepEqual(await switchTo('#en2cn'), { heading: '中文批量写入进行中', done: '未全部完成：成功 1 张，失败 1 张' });
  assert.equal(readWithExiftool(path.join(folder, 'a.jpg')).Title, '港口');
});
