// The page's layout and loader, loaded from page-host in Chromium.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness } from './harness.mjs';

let harness;
let shared;  // one loaded page for the checks that only read it
before(async () => {
  harness = await openHarness();
  // The sign-in check is held unanswered, so the page stays as it starts.
  shared = (await loadedPage({ beforeGoto: holdSignInCheck })).page;
});

function holdSignInCheck(page) {
  return page.route('**/__host/invoke', (route) => {
    if (JSON.parse(route.request().postData()).cmd !== 'check_login') return route.continue();
    return undefined;
  });
}
after(async () => { await harness.close(); });

const SCRIPT_ORDER = [
  'assets/js/jquery.min.js', 'assets/js/shell-shim.js', 'js/shell-api-adapter.js',
  'js/appUi.js', 'js/maketr.js', 'js/authUi.js', 'js/fileUi.js', 'js/selectionUi.js', 'js/editModalUi.js',
  'js/batchUi.js', 'js/translationUi.js', 'js/renameUi.js', 'js/exportUi.js', 'index.js',
];

const LAST_SCRIPT_LINE = '[page] all page scripts are loaded';

async function loadedPage(options = {}) {
  const scripts = [];
  const page = await harness.openPage({
    ...options,
    beforeGoto: async (p) => {
      p.on('request', (request) => {
        if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname.slice(1));
      });
      if (options.beforeGoto) await options.beforeGoto(p);
    },
  });
  await waitFor(() => page.consoleLines.includes(LAST_SCRIPT_LINE));
  return { page, scripts };
}

async function waitFor(condition, timeoutMs = 5000) {
  const start = Date.now();
  while (!condition()) {
    if (Date.now() - start > timeoutMs) throw new Error('timed out waiting');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

test('the loader asks for the bridge first, then for every screen script in order', async () => {
  const { page, scripts } = await loadedPage();
  assert.deepEqual(scripts, SCRIPT_ORDER);
  assert.ok(!page.consoleLines.some((line) => line.startsWith('pageerror')), page.consoleLines.join('\n'));
  await page.close();
});

test('the screen scripts are asked for together and still run one at a time, in order', async () => {
  const screens = SCRIPT_ORDER.slice(3);
  const requested = new Set();
  let allRequested;
  const everyRequest = new Promise((resolve) => { allRequested = resolve; });
  // Each screen's answer first notes that it ran; the first screen's answer is
  // held until every screen has been asked for, so the others arrive first.
  const holdAndMark = (p) => p.route(/\/(js\/\w+|index)\.js$/, async (route) => {
    const name = new URL(route.request().url()).pathname.slice(1);
    if (!screens.includes(name)) return route.continue();
    requested.add(name);
    if (requested.size === screens.length) allRequested();
    if (name === screens[0]) await everyRequest;
    const response = await route.fetch();
    const body = `(window.ranInOrder = window.ranInOrder || []).push(${JSON.stringify(name)});\n` + await response.text();
    return route.fulfill({ response, body });
  });
  const { page } = await loadedPage({ beforeGoto: holdAndMark });
  assert.deepEqual(await page.evaluate(() => window.ranInOrder), screens);
  await page.close();
});

test('a screen script that fails to load is skipped and the ones after it still load', async () => {
  const { page, scripts } = await loadedPage({
    beforeGoto: (p) => p.route('**/js/maketr.js', (route) => route.abort()),
  });
  assert.deepEqual(scripts, SCRIPT_ORDER);
  assert.ok(page.consoleLines.some((line) => line.includes('skipped js/maketr.js')));
  await page.close();
});

test('without the bridge script no screen script is loaded', async () => {
  const scripts = [];
  const page = await harness.context.newPage();
  page.on('request', (request) => {
    if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname.slice(1));
  });
  await page.route('**/js/shell-api-adapter.js', (route) => route.abort());
  // The loader says so once it has given up on the bridge; it loads nothing after that.
  const gaveUp = page.waitForEvent('console', (message) => message.text().includes('no screen script is loaded'));
  await page.goto(harness.origin + '/');
  await gaveUp;
  assert.deepEqual(scripts, SCRIPT_ORDER.slice(0, 3));
  await page.close();
});

test('the document head is in order and the page is served with its policy', async () => {
  const page = await harness.context.newPage();
  const response = await page.goto(harness.origin + '/');
  const headers = response.headers();
  assert.match(headers['content-type'], /^text\/html/);
  assert.match(headers['content-security-policy'], /script-src 'self' 'unsafe-inline' 'unsafe-eval'( 'sha256-[A-Za-z0-9+/=]+'){3};/);
  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector('meta[name=viewport]').content,
    title: document.title,
    order: Array.from(document.head.children)
      .filter((element) => ['LINK', 'SCRIPT', 'TITLE'].includes(element.tagName))
      .slice(0, 6)
      .map((element) => element.getAttribute('href') || element.getAttribute('src') || element.tagName),
  }));
  assert.deepEqual(head, {
    lang: 'zh-CN',
    charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1.0',
    title: '岚港文签图录器',
    order: ['TITLE', 'css/app.css', 'assets/js/jquery.min.js', 'assets/js/shell-shim.js', 'SCRIPT', 'SCRIPT'],
  });
  assert.equal(await page.evaluate(() => window.jQuery.fn.jquery), '3.7.1');
  await page.close();
});

const REQUIRED_IDS = [
  'workingDirectory', 'fileTotalNumber', 'currentfilter', 'selectnumber', 'totalfee', 'preinput', 'balance',
  'isOverdue', 'isOverdueHidden', 'getuncountedfee', 'myDropdownBtn', 'user-name', 'myDropdown', 'getbalance',
  'isNewVersion_latestclientversion', 'logoutButton', 'selectall', 'unselectall', 'isdone', 'selectpagesize',
  'keywordsorprompt2', 'gettyornormal2', 'enorcn2', 'keywordsortingenhance2', 'keywordsorprompt', 'gettyornormal',
  'enorcn', 'keywordsortingenhance', 'method', 'getkeywords_batch', 'renamesha', 'en2cn', 'cn2en', 'export2sheet',
  'openFolder', 'iptcList', 'loading', 'login', 'fullscreen-gif', 'progress-container', 'fileTotalNumber_panelmask',
  'importedcount', 'single_image_edit_panel', 'batch_result_panel', 'translang', 'rename', 'export2sheet_panel',
  'email', 'password', 'loginButton', 'credit_login_verson', 'login_verson', 'credit',
];

test('every id of the layout occurs exactly once, in the structure the screens rely on', async () => {
  const page = shared;
  const counts = await page.evaluate((ids) => ids.map((id) => document.querySelectorAll('[id="' + id + '"]').length),
    REQUIRED_IDS);
  assert.deepEqual(Object.fromEntries(REQUIRED_IDS.map((id, i) => [id, counts[i]])),
    Object.fromEntries(REQUIRED_IDS.map((id) => [id, 1])));

  const structure = await page.evaluate(() => ({
    body: Array.from(document.body.children).map((e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '')
      + (e.className ? '.' + e.className.split(' ').join('.') : '')),
    header: !!document.querySelector('header > .header-left') && !!document.querySelector('header > .header-right'),
    toolbar: !!document.querySelector('.panel > .panel-left') && !!document.querySelector('.panel > .panel-right'),
    table: !!document.querySelector('.container > table#iptcList'),
    hidden: ['keywordsorprompt', 'gettyornormal', 'enorcn', 'keywordsortingenhance', 'method']
      .map((id) => [document.getElementById(id).type, document.getElementById(id).value]),
    userSelect: getComputedStyle(document.body).userSelect,
    dropdown: Array.from(document.querySelectorAll('#myDropdown > *')).map((e) =>
      (e.querySelector('#isNewVersion_latestclientversion') ? 'version' : e.textContent.trim())),
    panelNumber: document.querySelector('.panel-number').textContent,
    statusBar: document.querySelector('.status-bar').textContent,
    placeholder: document.getElementById('preinput').placeholder,
    classes: ['#preinput.preinput', '#myDropdownBtn.dropbtn', '#myDropdown.dropdown-content', '#isdone.edit_select',
      '#selectpagesize.edit_select', '.user-name #myDropdownBtn', '.switch-container #enorcn2']
      .filter((selector) => !document.querySelector(selector)),
  }));
  assert.deepEqual(structure.body.slice(0, 4),
    ['header', 'div#workingDirectory', 'div.panel', 'div.container']);
  assert.deepEqual(structure.body.slice(4, 12), ['div#loading.panelmask', 'div#login.panelmask',
    'div#fullscreen-gif.panelmask', 'div#single_image_edit_panel.panelmask', 'div#batch_result_panel.panelmask',
    'div#translang.panelmask', 'div#rename.panelmask', 'div#export2sheet_panel.panelmask']);
  assert.equal(structure.body[12], 'script');
  assert.ok(structure.header && structure.toolbar && structure.table);
  assert.deepEqual(structure.hidden,
    [['hidden', '1'], ['hidden', '0'], ['hidden', '0'], ['hidden', '0'], ['hidden', '0']]);
  assert.equal(structure.userSelect, 'none');
  assert.deepEqual(structure.dropdown, ['刷新余额', '前往官网', 'version', '登出']);
  assert.equal(structure.panelNumber, '已载入：0当前筛选：0已选中：0预计消耗图豆：0');
  assert.equal(structure.statusBar, '余额：0图豆已欠费未入账：0图豆');
  assert.equal(structure.placeholder, '(编辑图专用)格式:2023-10-01, Central Park,New York, USA.');
  assert.deepEqual(structure.classes, []);
});

test('the selectors and switches start as the screens expect', async () => {
  const page = shared;
  const state = await page.evaluate(() => ({
    isdone: Array.from(document.querySelectorAll('#isdone option')).map((o) => [o.value, o.textContent]),
    pagesize: Array.from(document.querySelectorAll('#selectpagesize option'))
      .map((o) => [o.value, o.textContent, o.disabled]),
    selectallDisabled: document.getElementById('selectall').disabled,
    switches: ['keywordsorprompt2', 'gettyornormal2', 'enorcn2', 'keywordsortingenhance2'].map((id) => {
      const element = document.getElementById(id);
      return {
        id,
        handle: element.querySelectorAll('.switch-handle').length,
        labels: Array.from(element.querySelectorAll('.switch-label')).map((label) =>
          [label.dataset.lang, label.dataset.value, label.textContent, label.classList.contains('active'),
            getComputedStyle(label).display !== 'none']),
      };
    }),
    toolbar: Array.from(document.querySelectorAll('.panel button')).map((b) => b.id + ':' + b.textContent),
  }));
  assert.deepEqual(state.isdone, [['2', '全部'], ['1', '已完成'], ['0', '未完成']]);
  assert.deepEqual(state.pagesize, [['', '请选择显示数量', true], ['10', '10(FHD横屏)', false],
    ['20', '20(4K横屏)', false], ['50', '50', false], ['100', '100', false]]);
  assert.equal(state.selectallDisabled, true);
  assert.deepEqual(state.switches, [
    { id: 'keywordsorprompt2', handle: 1, labels: [['keywords', '1', '关键词', true, true], ['prompt', '0', '提示词', false, false]] },
    { id: 'gettyornormal2', handle: 1, labels: [['normal', '0', '常规', true, true], ['getty', '1', 'Getty', false, false]] },
    { id: 'enorcn2', handle: 1, labels: [['zh', '1', '写中', true, true], ['en', '0', '写英', false, false]] },
    { id: 'keywordsortingenhance2', handle: 1, labels: [['enhance0', '0', '默认排序', true, true], ['enhance1', '1', '增强排序', false, false]] },
  ]);
  assert.deepEqual(state.toolbar, ['selectall:全选', 'unselectall:取消选择', 'getkeywords_batch:写关键词',
    'renamesha:随机改名', 'en2cn:切换中文', 'cn2en:切换英文', 'export2sheet:导出表格', 'openFolder:打开文件夹']);
});

test('switch classes show the second label, slide the handle, and disable pointer events', async () => {
  const page = shared;
  const looks = await page.evaluate(async () => {
    const look = (id) => {
      const element = document.getElementById(id);
      const shown = Array.from(element.querySelectorAll('.switch-label'))
        .filter((label) => getComputedStyle(label).display !== 'none').map((label) => label.textContent);
      return { shown, background: getComputedStyle(element).backgroundColor, events: getComputedStyle(element).pointerEvents };
    };
    const enorcn = document.getElementById('enorcn2');
    const ordering = document.getElementById('keywordsortingenhance2');
    const before = look('enorcn2');
    enorcn.classList.add('checked');
    const checked = look('enorcn2');
    enorcn.classList.add('disabled');
    const disabled = look('enorcn2');
    ordering.classList.add('checked');
    const orderingChecked = look('keywordsortingenhance2');
    ordering.querySelectorAll('.switch-label').forEach((label) => label.classList.toggle('active'));
    const orderingActive = look('keywordsortingenhance2');
    return { before, checked, disabled, orderingChecked, orderingActive };
  });
  assert.deepEqual(looks.before, { shown: ['写中'], background: 'rgb(2, 139, 191)', events: 'auto' });
  assert.deepEqual(looks.checked, { shown: ['写英'], background: 'rgb(255, 82, 0)', events: 'auto' });
  assert.equal(looks.disabled.events, 'none');
  assert.deepEqual(looks.orderingChecked.shown, ['默认排序']);
  assert.deepEqual(looks.orderingActive.shown, ['增强排序']);
});

test('at start only the loading overlay shows, above the page; no context menu, no selection', async () => {
  const page = shared;
  const state = await page.evaluate(() => {
    const overlays = Array.from(document.querySelectorAll('.panelmask'));
    const loading = getComputedStyle(document.getElementById('loading'));
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    const select = new Event('selectstart', { bubbles: true, cancelable: true });
    const selectInField = new Event('selectstart', { bubbles: true, cancelable: true });
    document.getElementById('iptcList').dispatchEvent(menu);
    document.querySelector('.panel-number').dispatchEvent(select);
    document.getElementById('preinput').dispatchEvent(selectInField);
    return {
      visible: overlays.filter((o) => getComputedStyle(o).display !== 'none').map((o) => o.id),
      loading: [loading.position, loading.zIndex, loading.width === window.innerWidth + 'px', loading.backgroundColor],
      headings: Array.from(document.querySelectorAll('#loading h1')).map((h) => h.textContent),
      menuCancelled: menu.defaultPrevented,
      selectCancelled: select.defaultPrevented,
      fieldSelectCancelled: selectInField.defaultPrevented,
      fullscreenBackground: getComputedStyle(document.getElementById('fullscreen-gif')).backgroundColor,
      bar: [getComputedStyle(document.getElementById('progress-container')).backgroundColor,
        document.getElementById('progress-container').style.width || getComputedStyle(document.getElementById('progress-container')).width],
    };
  });
  assert.deepEqual(state.visible, ['loading']);
  assert.deepEqual(state.loading, ['fixed', '9999', true, 'rgb(241, 241, 241)']);
  assert.deepEqual(state.headings, ['岚港文签图录器', 'Loading...']);
  assert.equal(state.menuCancelled, true);
  assert.equal(state.selectCancelled, true);
  assert.equal(state.fieldSelectCancelled, false, 'text fields keep their selection');
  assert.equal(state.fullscreenBackground, 'rgb(255, 255, 255)');
  assert.equal(state.bar[0], 'rgb(2, 139, 191)');
  assert.equal(state.bar[1], '0%');
});

test('the loading overlay gives way to the sign-in panel as soon as the answer is known', async () => {
  const { page } = await loadedPage();
  await page.waitForFunction(() => document.getElementById('loading').style.display === 'none');
  const visible = await page.evaluate(() => Array.from(document.querySelectorAll('.panelmask'))
    .filter((o) => getComputedStyle(o).display !== 'none').map((o) => o.id));
  assert.deepEqual(visible, ['login']);
  await page.close();
});

test('the version script shows the running version about half a second after loading', async () => {
  const page = shared;
  await page.waitForFunction(() => document.getElementById('login_verson').textContent !== '', null, { timeout: 3000 });
  const texts = await page.evaluate(() => [document.getElementById('login_verson').textContent,
    document.getElementById('isNewVersion_latestclientversion').textContent]);
  assert.deepEqual(texts, ['v1.0.9', 'v1.0.9']);
});

test('without the shell the version falls back to the front end package version', async () => {
  const { page } = await loadedPage({ withShell: false });
  await page.waitForFunction(() => document.getElementById('login_verson').textContent !== '', null, { timeout: 3000 });
  assert.equal(await page.evaluate(() => document.getElementById('login_verson').textContent), 'v1.0.8');
  await page.close();
});

test('the images and the loading animation are served with their types', async () => {
  const types = await Promise.all(['/assets/img/loading.gif', '/assets/img/check.svg', '/css/app.css']
    .map(async (route) => (await fetch(harness.origin + route)).headers.get('content-type')));
  assert.match(types[0], /^image\/gif/);
  assert.match(types[1], /^image\/svg\+xml/);
  assert.match(types[2], /^text\/css/);
});

// A display of twice or three times the density has a root font of 24 or 32 px.
test('the result boxes of a row hold their label and count at every display density', async () => {
  const { page } = await loadedPage({ beforeGoto: holdSignInCheck });
  const item = (name, flags) => ({ file: name, filepath: '/pictures/' + name, filetype: 'JPG', title: 'A title',
    description: 'A description', keywords: 'a,b,c', usercomment: '{}', isselected: 0, isdone: 1, iskeywords: 1, ...flags });
  const rows = [item('getty.jpg', { isgetty: 1, enorcn: 0 }), item('cn.jpg', { isgetty: 0, enorcn: 1 }),
    item('en.jpg', { isgetty: 0, enorcn: 0 })];
  for (const rootSize of [16, 24, 32]) {
    const boxes = await page.evaluate(({ size, items }) => {
      document.documentElement.style.fontSize = size + 'px';
      document.getElementById('iptcList').innerHTML = '<tbody>' +
        items.map((row, index) => window.maketrbystate(index + 1, row)).join('') + '</tbody>';
      return Array.from(document.querySelectorAll('#tdtitlediv, #tddescriptiondiv, #tdkeywordsdiv')).map((box) => {
        const outer = box.getBoundingClientRect();
        const spill = Array.from(box.children).some((line) => {
          const inner = line.getBoundingClientRect();
          return inner.top < outer.top || inner.bottom > outer.bottom || inner.left < outer.left || inner.right > outer.right;
        });
        return { label: box.querySelector('.tdlabel').textContent, spill, size: [outer.width, outer.height] };
      });
    }, { size: rootSize, items: rows });
    for (const box of boxes) assert.equal(box.spill, false, `${box.label} at a root of ${rootSize} px`);
    if (rootSize === 16) {
      assert.deepEqual(boxes.map((box) => box.size), [[110, 50], [110, 50], [120, 50], [110, 50], [110, 50], [120, 50],
        [110, 50], [110, 50], [120, 50]]);
    }
  }
  await page.close();
});
