// The page in a window smaller than its configured 1650 x 1000, as on a
// laptop's screen: every control can still be reached, through page-host in
// Chromium against the services' stand-ins.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { openHarness } from './harness.mjs';
import { PictureFolders, storeResult } from './library.mjs';
import { loadedPage, openFolder } from './screens.mjs';
import { startStandIns } from './stand-ins.mjs';

let standIns;
let harness;
let page;
let folder;
const folders = new PictureFolders('lexin-small-window-');
before(async () => {
  standIns = await startStandIns();
  harness = await openHarness({ env: standIns.env });
  page = await loadedPage(harness);
  page.on('dialog', (dialog) => dialog.accept());
  await page.fill('#email', 'demo@example.com');
  await page.fill('#password', 'demo');
  await page.click('#loginButton');
  await page.waitForFunction(() => document.getElementById('login').style.display === 'none'
    && document.getElementById('isOverdueHidden').value !== '');
  folder = await folders.with(Array.from({ length: 12 }, (_, index) => ({ name: `p${index}.jpg`, width: 300, height: 200 })));
  storeResult(path.join(folder, 'p0.jpg'), { lexinharbour: 'lexinharbour', method: 0, isdone: 1, iskeywords: 1,
    isgetty: 0, enorcn: 0, title_en: 'Harbour', title_cn: '港口', description_en: 'A harbour at dusk',
    description_cn: '黄昏的港口', keywords_en: ['harbour', 'dusk'], keywords_cn: '港口,黄昏' });
  await openFolder(harness, page, folder);
});
after(async () => {
  await harness.close();
  await standIns.close();
  await folders.removeAll();
});

// The probe is shared with the window tests.
const headerFitProbe = readFileSync(new URL('./probes/header-fit.js', import.meta.url), 'utf8');

// The window's inner size on the commonest laptop screens, less a title bar and a panel.
const SIZES = [[1280, 720], [1366, 768 - 64], [1536, 864 - 64], [1440, 900 - 64]];

// For each selector: whether the element lies inside the viewport and, unless
// it takes no clicks now (a disabled button), is what a click at its middle
// reaches, so that nothing covers it.
function reachable(selectors) {
  return page.evaluate((list) => Object.fromEntries(list.map((selector) => {
    const element = document.querySelector(selector);
    const box = element.getBoundingClientRect();
    const inside = box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth
      && box.bottom <= window.innerHeight;
    if (!inside || getComputedStyle(element).pointerEvents === 'none') return [selector, inside];
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return [selector, !!hit && element.contains(hit)];
  })), selectors);
}

const everyOne = (selectors) => Object.fromEntries(selectors.map((selector) => [selector, true]));

for (const [width, height] of SIZES) {
  test(`at ${width} x ${height} the header, the toolbar and the user menu lie inside the window`, async () => {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.click('#myDropdownBtn');
    const fit = await page.evaluate(headerFitProbe);
    assert.deepEqual(fit, { viewport: [width, height], pageWidth: width, outside: [], signOutShown: true });
    await page.mouse.click(5, height - 5);
    const toolbar = ['#selectall', '#unselectall', '#isdone', '#selectpagesize', '#keywordsorprompt2', '#gettyornormal2',
      '#enorcn2', '#keywordsortingenhance2', '#getkeywords_batch', '#renamesha', '#en2cn', '#cn2en', '#export2sheet',
      '#openFolder', '#myDropdownBtn'];
    assert.deepEqual(await reachable(toolbar), everyOne(toolbar));
  });

  test(`at ${width} x ${height} the edit dialog keeps its buttons in the window and scrolls its fields`, async () => {
    await page.setViewportSize({ width, height });
    await page.click('#iptcList tr.iptcitem[data-filename="p0.jpg"] #detailmodify');
    await page.waitForSelector('#single_image_edit_panel', { state: 'visible' });
    const buttons = ['#single_image_edit_panel_save', '#single_image_edit_panel_close_01'];
    assert.deepEqual(await reachable(buttons), everyOne(buttons));
    // The last field is reached by scrolling the fields, the buttons staying where they are.
    await page.locator('#single_image_edit_panel_zovirud_category').scrollIntoViewIfNeeded();
    assert.deepEqual(await reachable(['#single_image_edit_panel_zovirud_category', ...buttons]),
      everyOne(['#single_image_edit_panel_zovirud_category', ...buttons]));
    await page.click('#single_image_edit_panel_close_01');
    await page.waitForSelector('#single_image_edit_panel', { state: 'hidden' });
  });

  test(`at ${width} x ${height} every screen keeps its buttons in the window`, async () => {
    await page.setViewportSize({ width, height });
    const screens = {
      batch_result_panel: ['#startbatch', '#stopbatch', '#closebatchpanel'],
      translang: ['#translang_back'],
      rename: ['#rename_back'],
      export2sheet_panel: ['#export2sheet_close', '#export2sheet_all', '#export2getty', '#export2prompt'],
    };
    for (const [screen, buttons] of Object.entries(screens)) {
      await page.evaluate((id) => $('#' + id).css('display', 'flex'), screen);
      assert.deepEqual(await reachable(buttons), everyOne(buttons), screen);
      await page.evaluate((id) => $('#' + id).hide(), screen);
    }
  });
}

test('at 1280 x 720 the sign-in card keeps its fields and button in the window', async () => {
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.evaluate(() => $('#login').show());
  const card = ['#email', '#password', '#loginButton'];
  assert.deepEqual(await reachable(card), everyOne(card));
  await page.evaluate(() => $('#login').hide());
});
