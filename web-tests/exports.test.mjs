// The export screen's agency sheets, written by the real writers and read
// back by Python's csv module and openpyxl; and the rename screen with its
// confirmation and the reload of the folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { openHarness } from './harness.mjs';
import { PictureFolders, readCsv, readXlsx, storeResult } from './library.mjs';
import { answerBox, isShown, listState, loadedPage, messageBox, openFolder, traceCalls, tracedCalls, waitForList }
  from './screens.mjs';

const TRICKY_CN = '港口，"黄昏"\n第二行';
const TRICKY_EN = 'Harbour, "at dusk"';
const LONG_200 = 'D'.repeat(200);
const LONG_201 = 'E'.repeat(201);

const RECORDS = {
  'a1.jpg': { method: 0, iskeywords: 1, isgetty: 0, enorcn: 1, title_en: TRICKY_EN, title_cn: TRICKY_CN,
    description_en: LONG_200, description_cn: '描述', keywords_en: ['sea', 'boat, red'], keywords_cn: ['海', '船'],
    zovirud_category: ['风景'], shutterstock_category: 'Nature' },
  'b2.jpg': { method: 3, iskeywords: 1, isgetty: 0, enorcn: 0, title_en: 'Short title', title_cn: '二',
    description_en: LONG_201, keywords_en: ['k1'], keywords_cn: 'x,y', keykeywords_cn: ['核心'], adobe_category: 'Travel' },
  'c3.jpg': { method: 0, iskeywords: 1, isgetty: 0, enorcn: 0, title_en: 'T3' },
  'g1.jpg': { method: 4, iskeywords: 1, isgetty: 1, enorcn: 0, title: 'G title', description: 'G "desc"',
    keywords: ['g1', 'g2'] },
  'p1.jpg': { method: 2, iskeywords: 0, isgetty: 0, enorcn: 0, prompt1: 'p1', prompt2: 'p2', prompt3: 'p3',
    prompt4: 'p4', prompt5: 'p5' },
};

let harness;
const folders = new PictureFolders('lexin-export-');
let page;
before(async () => {
  harness = await openHarness();
  page = await loadedPage(harness);
  await page.evaluate(() => window.jQuery('#login').hide());
  await traceCalls(page, ['electronAPI.savecsv', 'electronAPI.exportToXlsx', 'electronAPI.getfiledatatoexport',
    'electronAPI.renamesha']);
});
after(async () => {
  await harness.close();
  await folders.removeAll();
});

async function libraryWithResults() {
  const folder = await folders.with(Object.keys(RECORDS).map((name) => (name === 'p1.jpg'
    ? { name, width: 30, height: 20 } : { name })).concat([{ name: 'u0.jpg' }]));
  for (const [name, record] of Object.entries(RECORDS)) {
    storeResult(path.join(folder, name), { lexinharbour: 'lexinharbour', isdone: 1, ...record });
  }
  return folder;
}

// Clicks an export button with the save dialog answered by this path; gives the writer's trace entry.
async function exportWith(button, file) {
  await tracedCalls(page, { clear: true });
  if (file) await harness.scriptDialog({ save: file });
  await page.click(button);
  await page.waitForFunction(() => window.bridgeTrace.length > 0 && window.bridgeTrace.every((call) => call.answered)
    && (window.bridgeTrace.length > 1 || document.getElementById('custom-message-box-overlay')));
  return (await tracedCalls(page)).slice(1);
}

test('a library with no finished picture exports nothing and says so, without a save dialog', async () => {
  await openFolder(harness, page, await folders.with([{ name: 'only.jpg' }]));
  await page.click('#export2sheet');
  for (const button of ['#export2adobe_csv', '#export2sheet_all', '#export2prompt']) {
    assert.deepEqual(await exportWith(button, null), [], button);
    assert.deepEqual(await messageBox(page), { title: '提示', message: '没有数据可导出', buttons: ['确定'], help: null });
    await answerBox(page, '确定');
  }
});

test('a failed fetch of the export data shows the export error', async () => {
  await page.route('**/__host/invoke', (route) => (JSON.parse(route.request().postData()).cmd === 'get_filedata_to_export'
    ? route.fulfill({ contentType: 'application/json', body: '{"ok":false,"error":"database is locked"}' })
    : route.continue()));
  for (const [button, message] of [['#export2getty', '导出csv时发生错误: database is locked'],
    ['#export2sheet_tuchong', '导出XLSX时发生错误: database is locked']]) {
    await exportWith(button, null);
    assert.deepEqual(await messageBox(page), { title: '导出错误', message, buttons: ['确定'], help: null });
    await answerBox(page, '确定');
  }
  await page.unroute('**/__host/invoke');
});

const D = LONG_200;
const SHEETS = [
  { button: '#export2sheet_all', file: 'all.xlsx', rows: [
    ['adobe分类', 'hello分类', 'shutterstock分类', '中文关键词', '中文描述', '中文标题', '文件名', '核心关键词', '英语关键词', '英语描述', '英语标题'],
    ['', '风景', 'Nature', '海,船', '描述', TRICKY_CN, 'a1.jpg', '', 'sea,boat, red', D, TRICKY_EN],
    ['Travel', '', '', 'x,y', '', '二', 'b2.jpg', '核心', 'k1', LONG_201, 'Short title'],
    ['', '', '', '', '', '', 'c3.jpg', '', '', '', 'T3']] },
  { button: '#export2adobe_csv', file: 'adobe.csv', skipped: 1, rows: [
    ['Category', 'Filename', 'Keywords', 'Releases', 'Title'],
    ['8', 'a1.jpg', 'sea,boat, red', '', D],
    ['21', 'b2.jpg', 'k1', '', 'Short title']] },
  { button: '#export2shutterstock_csv', file: 'shutterstock.csv', skipped: 1, rows: [
    ['Categories', 'Description', 'Editorial', 'Filename', 'Keywords', 'Mature content', 'illustration'],
    ['Nature', D, 'no', 'a1.jpg', 'sea,boat, red', 'no', 'no'],
    ['', 'Short title', 'no', 'b2.jpg', 'k1', 'no', 'no']] },
  { button: '#export2sheet_tuchong', file: 'tuchong.xlsx', rows: [
    ['图片关键字', '图片分类', '图片文件名', '图片用途(选项)', '图片说明', '是否独家(选项)'],
    ['海,船', '插画', 'a1.jpg', '商业广告类', TRICKY_CN, '否'],
    ['x,y', '插画', 'b2.jpg', '商业广告类', '二', '否'],
    ['', '插画', 'c3.jpg', '商业广告类', '', '否']] },
  { button: '#export2sheet_zovirud', file: 'hellorf.xlsx', rows: [
    ['图片文件名', '图片标题', '图片关键字', '核心关键词', '图片类型', '图片分类', 'AI工具'],
    ['a1.jpg', TRICKY_CN, '海,船', '', 'AIGC', '风景', 'Midjourney'],
    ['b2.jpg', '二', 'x,y', '核心', 'AIGC', '', 'Midjourney'],
    ['c3.jpg', '', '', '', 'AIGC', '', 'Midjourney']] },
  { button: '#export2getty', file: 'getty.csv', rows: [
    ['brief code', 'country', 'created date', 'description', 'file name', 'keywords', 'title'],
    ['', '', '', 'G "desc"', 'g1.jpg', 'g1,g2', 'G title']] },
  { button: '#export2prompt', file: 'prompt.csv', rows: [['MJ_prompt', 'file name', 'prompt']].concat(
    [1, 2, 3, 4, 5].map((n) => [`p${n} --ar 30:20`, 'p1.jpg', `p${n}`])) },
];

test('every agency sheet comes out with its exact header and rows, read back by csv and openpyxl', async () => {
  const folder = await libraryWithResults();
  await page.click('#export2sheet_close');
  await openFolder(harness, page, folder);
  await page.click('#export2sheet');
  const out = await folders.with([]);
  for (const sheet of SHEETS) {
    const target = path.join(out, sheet.file);
    const writes = await exportWith(sheet.button, target);
    assert.equal(writes.length, 1, sheet.button);
    if (sheet.skipped) {
      assert.deepEqual(await messageBox(page), { title: '提示', message: '1 条记录无法读取，未导出。', buttons: ['确定'], help: null });
      await answerBox(page, '确定');
    }
    assert.equal(await isShown(page, '#custom-message-box-overlay'), false, sheet.button);
    if (sheet.file.endsWith('.csv')) {
      assert.deepEqual(readCsv(target), sheet.rows, sheet.button);
    } else {
      const book = readXlsx(target);
      assert.deepEqual(book.sheets, ['工作表1']);
      assert.deepEqual(book.rows, sheet.rows, sheet.button);
    }
  }
  // The Shutterstock keywords reach the writer as plain text; the writer does the quoting.
  await exportWith('#export2shutterstock_csv', path.join(out, 'again.csv'));
  await answerBox(page, '确定');
  const rows = (await tracedCalls(page)).find((call) => call.name === 'electronAPI.savecsv').args[0];
  assert.equal(rows[0].Keywords, 'sea,boat, red');
});

test('a double click on an export button asks for one file name and writes once', async () => {
  const target = path.join(await folders.with([]), 'getty.csv');
  await tracedCalls(page, { clear: true });
  await harness.scriptDialog({ save: target });
  await page.dblclick('#export2getty');
  await page.waitForFunction(() => window.bridgeTrace.some((call) => call.name === 'electronAPI.savecsv' && call.answered)
    && window.bridgeTrace.every((call) => call.answered));
  assert.deepEqual((await tracedCalls(page)).map((call) => call.name),
    ['electronAPI.getfiledatatoexport', 'electronAPI.savecsv']);
  assert.equal(readCsv(target).length, 2);
});

test('closing the export screen clears the selection', async () => {
  await page.click('#export2sheet_close');
  await page.waitForFunction(() => document.getElementById('export2sheet_panel').style.display === 'none');
  assert.equal((await listState(page)).selected, '0');
});

function shaName(file) {
  return createHash('sha1').update(file).digest('hex') + path.extname(file);
}

test('renaming asks first; Escape, a click beside the box and "取消" all cancel', async () => {
  const folder = await folders.with([{ name: 'a.JPG' }, { name: 'b.png' }]);
  await openFolder(harness, page, folder);
  for (const dismiss of ['Escape', 'beside', '取消']) {
    await tracedCalls(page, { clear: true });
    await page.click('#renamesha');
    assert.deepEqual(await messageBox(page), { title: '请确认！',
      message: '批量重命名只能应用文件夹内的全部图片，并且会重新加载当前文件夹，是否继续？', buttons: ['取消', '确定'], help: null });
    if (dismiss === 'Escape') await page.keyboard.press('Escape');
    else if (dismiss === 'beside') await page.mouse.click(5, 5);
    else await page.click('.custom-message-box-button:text-is("取消")');
    await page.waitForSelector('#custom-message-box-overlay', { state: 'detached' });
    assert.equal(await isShown(page, '#rename'), false, dismiss);
    assert.deepEqual(await tracedCalls(page), [], dismiss);
  }
  assert.deepEqual((await readdir(folder)).sort(), ['a.JPG', 'b.png']);
});

test('a confirmed rename renames every picture and the list shows the new names after the reload', async () => {
  const folder = (await page.evaluate(() => document.getElementById('workingDirectory').textContent));
  await page.click('#renamesha');
  await messageBox(page);
  await answerBox(page, '确定');
  await page.waitForSelector('#rename_back', { state: 'visible' });
  const expected = ['a.JPG', 'b.png'].map((name) => shaName(path.join(folder, name))).sort();
  assert.deepEqual((await readdir(folder)).sort(), expected);
  await page.click('#rename_back');
  await page.waitForFunction(() => document.getElementById('rename').style.display === 'none'
    && document.getElementById('fullscreen-gif').style.display === 'none');
  await waitForList(page, { page: '1' });
  assert.deepEqual((await listState(page)).files.sort(), expected);
});

test('a failed rename and a reload that fails say so; the list is emptied and the folder asked for again', async () => {
  const folder = await folders.with([{ name: 'x.jpg' }]);
  await openFolder(harness, page, folder);
  await rm(folder, { recursive: true, force: true });
  await page.click('#renamesha');
  await messageBox(page);
  await answerBox(page, '确定');
  // The picture is gone, so its rename fails, and the user is told.
  const failed = await messageBox(page);
  assert.equal(failed.title, '部分改名失败');
  assert.match(failed.message, /^1 个文件改名失败：\n.*x\.jpg: /);
  await answerBox(page, '确定');
  await page.click('#rename_back');
  const box = await messageBox(page);
  assert.equal(box.title, '重新载入失败');
  assert.match(box.message, /列表已清空，请重新打开文件夹。$/);
  await answerBox(page, '确定');
  await page.waitForFunction(() => document.getElementById('workingDirectory').textContent === '');
  assert.equal(await isShown(page, '#rename'), false);
  assert.deepEqual((await listState(page)).files, []);
  assert.equal(await page.isDisabled('#renamesha'), true);
});
