// The main screen's picture list through page-host and the real library
// commands: opening a folder, the import's progress, paging, filtering,
// selecting and the counters; the rows' tooltips; and the mode switches' interlocks.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { openHarness } from './harness.mjs';
import { makeManyPictures, makePictures, scratchFolder, storeResult } from './library.mjs';
import { isShown, listState, loadedPage, openFolder, traceCalls, tracedCalls, waitForList, waitForTracedAnswers } from './screens.mjs';

const HTML_NAME = 'z<img src=x onerror="window.injected=1">&amp;.png';

let harness;
let folder;
let page;
before(async () => {
  harness = await openHarness();
  folder = await scratchFolder('lexin-list-');
  makePictures(folder, Array.from({ length: 22 }, (_, i) => ({ name: `p${String(i + 1).padStart(2, '0')}.jpg` }))
    .concat([{ name: HTML_NAME }]));
  page = await mainScreen();
  await traceCalls(page, ['loadfromsqlite', 'electronAPI.openFolder']);
  await openFolder(harness, page, folder);
});
after(async () => {
  await harness.close();
  await rm(folder, { recursive: true, force: true });
});

// The list's behaviour does not depend on the account: the sign-in panel is set aside.
async function mainScreen() {
  const opened = await loadedPage(harness);
  await opened.evaluate(() => window.jQuery('#login').hide());
  return opened;
}

function selectValue(selector, value) {
  return page.selectOption(selector, value);
}

test('opening a folder imports every picture behind the overlay and shows the first page', async () => {
  const state = await listState(page);
  assert.deepEqual(state, {
    files: ['p01.jpg', 'p02.jpg', 'p03.jpg', 'p04.jpg', 'p05.jpg', 'p06.jpg', 'p07.jpg', 'p08.jpg', 'p09.jpg', 'p10.jpg'],
    page: '1', pages: '3', loaded: '23', filtered: '23', selected: '0', fee: '0',
  });
  assert.equal(await page.isEnabled('#selectall'), true);
  assert.equal(await page.isEnabled('#renamesha'), true);
  assert.equal(await page.evaluate(() => document.getElementById('importedcount').textContent), '23');
});

test('the previews load through page-host as the window\'s asset scheme serves them', async () => {
  await page.waitForFunction(() => {
    const previews = Array.from(document.querySelectorAll('#iptcList tr.iptcitem #preview img'));
    return previews.length === 10 && previews.every((img) => img.complete && img.naturalWidth > 0);
  });
  // Asked by the page itself: the pictures of the opened library only.
  const asset = (file) => page.evaluate(async (address) => {
    const answer = await fetch(address);
    return { status: answer.status, type: answer.headers.get('content-type'), size: (await answer.blob()).size };
  }, '/__host/asset/' + encodeURIComponent(file));
  const shown = await asset(path.join(folder, 'p01.jpg'));
  assert.deepEqual({ status: shown.status, type: shown.type }, { status: 200, type: 'image/jpeg' });
  assert.equal(shown.size, statSync(path.join(folder, 'p01.jpg')).size);
  assert.equal((await asset('/etc/passwd')).status, 404);
  assert.equal((await asset(path.join(folder, 'missing.jpg'))).status, 404);
  // Asked by anyone else, even for a picture the page shows.
  const bare = await fetch(harness.origin + '/__host/asset/' + encodeURIComponent(path.join(folder, 'p01.jpg')));
  assert.equal(bare.status, 403);
});

test('a cancelled folder picker changes nothing', async () => {
  const before = await listState(page);
  await tracedCalls(page, { clear: true });
  await harness.scriptDialog({ cancel: true });
  await page.click('#openFolder');
  await page.waitForFunction(() => window.bridgeTrace.some((call) => call.name === 'electronAPI.openFolder' && call.answered));
  assert.deepEqual(await listState(page), before);
  assert.equal(await page.evaluate(() => document.getElementById('workingDirectory').textContent), folder);
  assert.deepEqual((await tracedCalls(page)).map((call) => call.name), ['electronAPI.openFolder']);
});

test('the navigator pages forward and back and stops at either end', async () => {
  const steps = [
    ['#nextPage', null, '2'], ['#nextPage', null, '3'], ['#nextPage', null, '3'],
    ['#prevPage', null, '2'], ['#prevPage', null, '1'], ['#prevPage', null, '1'],
    ['#goPage', '99', '3'], ['#goPage', '0', '3'], ['#goPage', '-2', '3'], ['#goPage', '', '3'],
    ['#goPage', '2', '2'], ['Enter', '1', '1'], ['Enter', '7', '3'], ['Enter', '', '3'],
  ];
  for (const [action, typed, expected] of steps) {
    await tracedCalls(page, { clear: true });
    if (typed !== null) await page.fill('#page', typed);
    if (action === 'Enter') await page.press('#page', 'Enter');
    else await page.click(action);
    // The handlers decide at once: a load has started by now, or none will.
    await waitForTracedAnswers(page);
    assert.equal((await listState(page)).page, expected, `${action} ${typed}`);
  }
});

test('the last page holds the picture whose name is markup, shown as plain text', async () => {
  await page.fill('#page', '3');
  await page.press('#page', 'Enter');
  await waitForList(page, { page: '3' });
  const row = await page.evaluate(() => {
    const last = document.querySelector('#iptcList tr.iptcitem:last-of-type');
    return {
      name: last.querySelector('#tdfilename').textContent,
      tooltip: last.querySelector('#tdfilename').dataset.tooltip,
      path: last.dataset.filepath,
      images: last.querySelectorAll('#tdfilename img').length,
      injected: window.injected === 1,
    };
  });
  assert.deepEqual(row, { name: HTML_NAME, tooltip: HTML_NAME, path: path.join(folder, HTML_NAME), images: 0, injected: false });
});

test('clicking rows selects and unselects them; the counters follow with the fee of the method', async () => {
  await selectValue('#selectpagesize', '10');
  await waitForList(page, { page: '1', selected: '0' });
  await page.click('#iptcList tr.iptcitem:nth-child(1) #tdfilename');
  await page.waitForFunction(() => document.getElementById('selectnumber').textContent === '1');
  await page.click('#iptcList tr.iptcitem:nth-child(2) #tdfiletype');
  await page.waitForFunction(() => document.getElementById('selectnumber').textContent === '2');
  const rows = await page.evaluate(() => Array.from(document.querySelectorAll('#iptcList tr.iptcitem')).slice(0, 3)
    .map((row) => [row.dataset.selected, row.querySelectorAll('.tdcheckboxdiv img').length]));
  assert.deepEqual(rows, [['true', 1], ['true', 1], ['false', 0]]);
  assert.equal((await listState(page)).fee, '2');

  await page.click('#iptcList tr.iptcitem:nth-child(1) #tdfilename');
  await page.waitForFunction(() => document.getElementById('selectnumber').textContent === '1');
  assert.equal(await page.evaluate(() => document.querySelector('#iptcList tr.iptcitem').dataset.selected), 'false');

  // A click on a row's button is not a click on the row.
  await page.evaluate(() => { window.alert = (text) => { window.alerted = text; }; });
  await page.click('#iptcList tr.iptcitem:nth-child(3) #detailmodify');
  await page.waitForFunction(() => window.alerted !== undefined);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#iptcList tr.iptcitem')[2].dataset.selected), 'false');
});

test('select all covers every page of the filter; a switch change refreshes the fee', async () => {
  await page.click('#selectall');
  await waitForList(page, { selected: '23' });
  assert.equal(await page.evaluate(() => document.querySelectorAll('#iptcList tr.iptcitem[data-selected="true"]').length), 10);
  assert.equal((await listState(page)).fee, '23');
  await page.click('#gettyornormal2');  // Chinese forces English first, then Getty: method 1
  await page.click('#keywordsortingenhance2');  // method 4, three credits a picture
  await page.waitForFunction(() => document.getElementById('totalfee').textContent === '69');
  await page.click('#keywordsortingenhance2');
  await page.click('#gettyornormal2');
  await page.waitForFunction(() => document.getElementById('totalfee').textContent === '23');
  await page.click('#unselectall');
  await waitForList(page, { selected: '0' });
  assert.equal((await listState(page)).fee, '0');
});

test('changing the page size or the filter clears the selection and shows page 1', async () => {
  await page.click('#nextPage');
  await waitForList(page, { page: '2' });
  await page.click('#iptcList tr.iptcitem:nth-child(1) #tdfilename');
  await page.waitForFunction(() => document.getElementById('selectnumber').textContent === '1');
  await selectValue('#selectpagesize', '20');
  await waitForList(page, { page: '1', selected: '0' });
  let state = await listState(page);
  assert.equal(state.files.length, 20);
  assert.equal(state.pages, '2');
  assert.equal(state.fee, '0');

  await selectValue('#isdone', '1');
  await waitForList(page, { page: '1', filtered: '0' });
  state = await listState(page);
  assert.deepEqual([state.files, state.pages], [[], '0']);
  // With no page at all, GO still shows page 1, never page 0.
  await tracedCalls(page, { clear: true });
  await page.fill('#page', '5');
  await page.click('#goPage');
  assert.deepEqual((await tracedCalls(page)).map((call) => call.args), [[1, 1, 20]]);
  await selectValue('#isdone', '2');
  await waitForList(page, { filtered: '23' });
});

test('a page size opened with 20 shows 20 rows on the first page', async () => {
  await openFolder(harness, page, folder);
  await waitForList(page, { page: '1' });
  assert.equal((await listState(page)).files.length, 20);
});

// Opens the same folder again by a click (or a double click) on "打开文件夹"
// and waits until its first page is drawn; gives the traced calls of the opening.
async function reopenFolder(click) {
  await tracedCalls(page, { clear: true });
  await harness.scriptDialog({ folder });
  await click('#openFolder');
  await page.waitForFunction(() => window.bridgeTrace.some((call) => call.name === 'loadfromsqlite' && call.answered));
  await waitForTracedAnswers(page);
  return (await tracedCalls(page)).map((call) => call.name);
}

test('opening a folder again shows no selection: the old table\'s went with it', async () => {
  await page.click('#iptcList tr.iptcitem:nth-child(1) #tdfilename');
  await page.click('#iptcList tr.iptcitem:nth-child(2) #tdfilename');
  await page.waitForFunction(() => document.getElementById('selectnumber').textContent === '2');
  await reopenFolder((selector) => page.click(selector));
  const state = await listState(page);
  assert.deepEqual([state.selected, state.fee], ['0', '0']);
  assert.equal(await page.evaluate(() => window.electronAPI.getSelectedFilesNumber()), 0);
});

test('a double click on "打开文件夹" asks for one folder', async () => {
  assert.deepEqual(await reopenFolder((selector) => page.dblclick(selector)), ['electronAPI.openFolder', 'loadfromsqlite']);
  assert.equal(await isShown(page, '#fullscreen-gif'), false);
});

test('an import of 5,000 pictures moves the bar and counts; the table is drawn once, after it', async () => {
  const many = await scratchFolder('lexin-many-');
  makeManyPictures(many, 5000);
  await page.evaluate(() => {
    window.importWatch = { tableChanges: 0, countUpdates: 0 };
    const overlay = document.getElementById('fullscreen-gif');
    new MutationObserver((records) => {
      if (overlay.style.display !== 'none') window.importWatch.tableChanges += records.length;
    }).observe(document.getElementById('iptcList'), { childList: true, subtree: true, attributes: true });
    new MutationObserver(() => { window.importWatch.countUpdates += 1; })
      .observe(document.getElementById('importedcount'), { childList: true, characterData: true, subtree: true });
  });
  await tracedCalls(page, { clear: true });
  await openFolder(harness, page, many);
  await rm(many, { recursive: true, force: true });
  const state = await page.evaluate(() => ({
    ...window.importWatch,
    bar: document.getElementById('progress-container').style.width,
    imported: document.getElementById('importedcount').textContent,
    total: document.getElementById('fileTotalNumber_panelmask').textContent,
    loaded: document.getElementById('fileTotalNumber').textContent,
    redraws: window.bridgeTrace.filter((call) => call.name === 'loadfromsqlite').length,
  }));
  assert.ok(state.countUpdates > 1, `progress shown ${state.countUpdates} times`);
  delete state.countUpdates;
  // One change of the table while the overlay shows: the first page, drawn once at the end.
  assert.deepEqual(state, { tableChanges: 1, bar: '100%', imported: '5000', total: '5000', loaded: '5000',
    redraws: 1 });
});

test('progress payloads given as JSON text count; unreadable and late ones are ignored', async () => {
  await harness.emit('processing-progress', '{"processed":3,"total":12}');
  await harness.emit('processing-progress', { processed: 9 });
  await harness.emit('processing-progress', { processed: 2, total: 12 });  // late: the count never goes back
  await harness.emit('processing-progress', 'not json');
  await harness.emit('processing-complete', { processed: 12, total: 12 });
  await page.waitForFunction(() => document.getElementById('fileTotalNumber').textContent === '12');
  const state = await page.evaluate(() => ({
    bar: document.getElementById('progress-container').style.width,
    imported: document.getElementById('importedcount').textContent,
    total: document.getElementById('fileTotalNumber_panelmask').textContent,
  }));
  assert.deepEqual(state, { bar: '25%', imported: '3', total: '12' });
});

test('a new import starts its bar and count from nothing, not from the last import\'s end', async () => {
  let held = null;
  let notify;
  const arrived = new Promise((resolve) => { notify = resolve; });
  await page.route('**/__host/invoke', (route) => {
    if (JSON.parse(route.request().postData()).cmd !== 'get_iptc') return route.continue();
    held = route;
    notify();
    return undefined;
  });
  try {
    await harness.scriptDialog({ folder });
    await page.click('#openFolder');
    await arrived;
    const overlay = await page.evaluate(() => ({
      shown: getComputedStyle(document.getElementById('fullscreen-gif')).display !== 'none',
      bar: document.getElementById('progress-container').style.width,
      imported: document.getElementById('importedcount').textContent,
      total: document.getElementById('fileTotalNumber_panelmask').textContent,
    }));
    assert.deepEqual(overlay, { shown: true, bar: '0%', imported: '0', total: '23' });
    await held.continue();
  } finally {
    await page.unroute('**/__host/invoke');
  }
  await page.waitForFunction(() => document.getElementById('fullscreen-gif').style.display === 'none');
});

const SWITCH_CASES = [
  { clicks: [], method: '0', enorcn: '1', disabled: [], batch: '写关键词' },
  { clicks: ['#gettyornormal2'], method: '1', enorcn: '0', disabled: ['enorcn2'], batch: '写关键词' },
  { clicks: ['#enorcn2', '#gettyornormal2'], method: '1', enorcn: '0', disabled: [], batch: '写关键词' },
  { clicks: ['#enorcn2', '#gettyornormal2', '#enorcn2'], method: '0', enorcn: '1', disabled: ['gettyornormal2'], batch: '写关键词' },
  { clicks: ['#keywordsortingenhance2'], method: '3', enorcn: '1', disabled: [], batch: '写关键词' },
  { clicks: ['#gettyornormal2', '#keywordsortingenhance2'], method: '4', enorcn: '0', disabled: ['enorcn2'], batch: '写关键词' },
  { clicks: ['#gettyornormal2', '#keywordsortingenhance2', '#keywordsorprompt2'], method: '2', enorcn: '0',
    disabled: ['gettyornormal2', 'enorcn2', 'keywordsortingenhance2'], batch: '写提示词' },
  { clicks: ['#gettyornormal2', '#keywordsortingenhance2', '#keywordsorprompt2', '#keywordsorprompt2'], method: '4',
    enorcn: '0', disabled: [], batch: '写关键词' },
  { clicks: ['#keywordsorprompt2', '#enorcn2'], method: '2', enorcn: '1',
    disabled: ['gettyornormal2', 'enorcn2', 'keywordsortingenhance2'], batch: '写提示词' },
];

// Puts the switches back as the page starts: first labels, none disabled.
function resetSwitches(target) {
  return target.evaluate(() => {
    for (const element of document.querySelectorAll('.switch')) {
      element.classList.remove('checked', 'disabled');
      element.querySelectorAll('.switch-label').forEach((label, index) => label.classList.toggle('active', index === 0));
    }
    const start = { keywordsorprompt: '1', gettyornormal: '0', enorcn: '1', keywordsortingenhance: '0', method: '0' };
    for (const [id, value] of Object.entries(start)) document.getElementById(id).value = value;
    document.getElementById('getkeywords_batch').textContent = '写关键词';
  });
}

test('the mode switches keep their interlocks and set the method code', async () => {
  for (const { clicks, method, enorcn, disabled, batch } of SWITCH_CASES) {
    await resetSwitches(page);
    for (const selector of clicks) await page.evaluate((s) => window.jQuery(s).trigger('click'), selector);
    const state = await page.evaluate(() => ({
      method: document.getElementById('method').value,
      enorcn: document.getElementById('enorcn').value,
      disabled: Array.from(document.querySelectorAll('.switch.disabled')).map((s) => s.id),
      batch: document.getElementById('getkeywords_batch').textContent,
    }));
    assert.deepEqual(state, { method, enorcn, disabled, batch }, clicks.join(' '));
  }
});

test('a click on a disabled switch changes nothing', async () => {
  await resetSwitches(page);
  await page.click('#keywordsorprompt2');
  await page.click('#enorcn2', { force: true });
  assert.deepEqual(await page.evaluate(() => [document.getElementById('enorcn2').className,
    document.getElementById('enorcn').value, document.getElementById('method').value]), ['switch disabled', '1', '2']);
  await page.click('#keywordsorprompt2');
});

// ----- the rows' tooltips -----

const TOOLTIP_PICTURES = ['done.jpg', 'plain.jpg'];

async function openTooltipFolder() {
  const made = await scratchFolder('lexin-tooltips-');
  makePictures(made, TOOLTIP_PICTURES.map((name) => ({ name })));
  storeResult(path.join(made, 'done.jpg'), { lexinharbour: 'lexinharbour', method: 0, isdone: 1, iskeywords: 1,
    isgetty: 0, enorcn: 0, title_en: 'Harbour', title_cn: '港口', keywords_en: ['harbour'], keywords_cn: ['港口'] },
  { title: 'Harbour', keywords: ['harbour'] });
  await openFolder(harness, page, made);
  await waitForList(page, { page: '1', first: 'done.jpg' });
  return made;
}

const inRow = (name, selector) => `#iptcList tr.iptcitem[data-filename="${name}"] ${selector}`;

// Brings the pointer onto the element from outside it; the tooltip's text once it shows.
async function hoverTooltip(selector) {
  await page.mouse.move(1, 1);
  await page.hover(selector);
  await page.waitForSelector('#row-tooltip', { state: 'visible' });
  return page.textContent('#row-tooltip');
}

test('a row\'s tooltip shows beside the pointer and goes when the pointer leaves its cell', async () => {
  const made = await openTooltipFolder();
  try {
    for (const [selector, text] of [[inRow('plain.jpg', '#tdfilename'), 'plain.jpg'],
      [inRow('done.jpg', '#tdtitle .tdlabel'), 'Harbour'], [inRow('done.jpg', '#tdkeywords .tdcount'), '图片中的关键词'],
      [inRow('plain.jpg', '#get-keywords'), '单独获取关键词，注意扣费']]) {
      assert.equal(await hoverTooltip(selector), text, selector);
      await page.hover(inRow('plain.jpg', '#tdfiletype'));
      assert.equal(await isShown(page, '#row-tooltip'), false, `left ${selector}`);
    }
  } finally {
    await rm(made, { recursive: true, force: true });
  }
});

test('the edit dialog opened from a row\'s button has no tooltip over it, however the button was pressed', async () => {
  const made = await openTooltipFolder();
  const button = inRow('done.jpg', '#detailmodify');
  const presses = [
    ['a click', () => page.click(button)],
    ['Enter on the focused button', async () => { await page.focus(button); await page.keyboard.press('Enter'); }],
    // No press of the pointer or a key: the dialog covering the row is what closes the tooltip.
    ['a click made by a script', () => page.$eval(button, (element) => element.click())],
  ];
  try {
    for (const [how, press] of presses) {
      assert.equal(await hoverTooltip(button), '对文件进行详细修改', how);
      await press();
      await page.waitForSelector('#single_image_edit_panel', { state: 'visible' });
      assert.equal(await isShown(page, '#row-tooltip'), false, how);
      await page.click('#single_image_edit_panel_close_01');
      await page.waitForSelector('#single_image_edit_panel', { state: 'hidden' });
    }
  } finally {
    await rm(made, { recursive: true, force: true });
  }
});

test('a redraw of the list or of one row leaves no tooltip of the rows it replaced', async () => {
  const made = await openTooltipFolder();
  try {
    for (const what of ['page', 'row']) {
      assert.equal(await hoverTooltip(inRow('done.jpg', '#tdfilename')), 'done.jpg', what);
      // Read as the redraw ends, before the pointer over the new row could start a tooltip of its own.
      const after = await page.evaluate(async (redrawn) => {
        const old = document.querySelector('#iptcList tr.iptcitem');
        if (redrawn === 'page') await window.loadfromsqlite(window.listPage(), window.listFilter(), window.listPageSize());
        else await window.redrawRowByPath(old.dataset.filepath);
        const tooltip = document.getElementById('row-tooltip');
        return { replaced: !old.isConnected, shown: getComputedStyle(tooltip).display !== 'none' };
      }, what);
      assert.deepEqual(after, { replaced: true, shown: false }, what);
    }
  } finally {
    await rm(made, { recursive: true, force: true });
  }
});
