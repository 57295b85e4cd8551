// The bridge object: every method sends its command with the right argument
// names to the real dispatcher (recorded by page-host), failures resolve the
// failure object, and the bridge's own rules (parsing, defaults, checkLogin).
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

// Calls one bridge method on the page; gives how it settled.
function callBridge(target, method, args) {
  return target.evaluate(async ([name, values]) => {
    try {
      return { resolved: await window.electronAPI[name](...values) };
    } catch (reason) {
      return { rejected: String(reason) };
    }
  }, [method, args]);
}

const rows = [{ a: 1 }];
const record = { title: 't' };

// [methods (aliases), arguments passed, command, JSON arguments the dispatcher receives]
const METHODS = [
  [['openFolder'], [], 'open_folder', {}],
  [['reloadfolder'], ['/pictures'], 'reload_folder', { folderPath: '/pictures' }],
  [['getIptc'], [['/p/a.jpg', '/p/b.png']], 'get_iptc', { filePaths: ['/p/a.jpg', '/p/b.png'] }],
  [['loadFromSqlite', 'loadfromsqlite'], [2, 1, 20], 'load_from_sqlite', { page: 2, isdone: 1, pagesize: 20 }],
  [['getCountByPage', 'getCountbypage'], [0, 50], 'get_count_by_page', { isdone: 0, pagesize: 50 }],
  [['getFilesNumberByConditions', 'getFilesnumberbyconditions'], [2], 'get_files_number_by_conditions', { isdone: 2 }],
  [['selectSingleUpdate'], ['/p/a.jpg', 1], 'select_single_update', { filepath: '/p/a.jpg', isselected: 1 }],
  [['selectAllUpdate', 'selectallupdate'], [0, 2], 'select_all_update', { isselected: 0, isdone: 2 }],
  [['getSelectedFilesNumber'], [], 'get_selected_files_number', {}],
  [['getSelectedFilePaths', 'getselectedfilepaths'], [], 'get_selected_file_paths', {}],
  [['getSingleFileByPath', 'loadfromsqlitesingle'], ['/p/a.jpg'], 'get_single_file_by_path', { filepath: '/p/a.jpg' }],
  [['getDataToEdit', 'getdatatoedit'], ['/p/a.jpg'], 'get_data_to_edit', { filepath: '/p/a.jpg' }],
  [['dropTable'], [], 'drop_table', {}],
  [['renameSha', 'renamesha'], [], 'rename_sha', {}],
  [['deleteTempFile'], [1, '/p/a.jpg'], 'delete_temp_file', { singleOrAll: 1, filePath: '/p/a.jpg' }],
  [['getFiledataToExport', 'getfiledatatoexport'], [1], 'get_filedata_to_export', { method: 1 }],
  [['exportToXlsx'], [rows, 'zovirud'], 'export_to_xlsx', { jsonDataArray: rows, xlsxType: 'zovirud' }],
  [['saveCsv', 'savecsv'], [rows, 'adobe'], 'save_csv', { dataToSave: rows, stockname: 'adobe' }],
  [['removemetadata'], ['/p/a.jpg', '{}'], 'remove_metadata', { filePath: '/p/a.jpg', json: '{}' }],
  [['getAppVersion'], [], 'get_app_version', {}],
  [['getNormalKeywords', 'getkeywords'], ['/p/a.jpg', 0, 'Paris'], 'get_normal_keywords',
    { filePath: '/p/a.jpg', enorcn: 0, preinput: 'Paris' }],
  [['getNormalEnhancedKeywords', 'getnormalenhancedkeywords'], ['/p/a.jpg', 1, 'Rome'], 'get_normal_enhanced_keywords',
    { filePath: '/p/a.jpg', enorcn: 1, preinput: 'Rome' }],
  [['getGettyKeywords', 'getgettykeywords'], ['/p/a.jpg', 'x'], 'get_getty_keywords', { filePath: '/p/a.jpg', preinput: 'x' }],
  [['getGettyEnhancedKeywords', 'getgettyenhancedkeywords'], ['/p/a.jpg', 'y'], 'get_getty_enhanced_keywords',
    { filePath: '/p/a.jpg', preinput: 'y' }],
  [['getPromptKeywords', 'getpromptkeywords'], ['/p/a.jpg'], 'get_prompt_keywords', { filePath: '/p/a.jpg' }],
  [['saveSingleImage', 'savesingleimage'], [3, '/p/a.jpg', record], 'save_single_image',
    { method: 3, filePath: '/p/a.jpg', jsonData: record }],
  [['translation'], ['cn'], 'translation', { targetLang: 'cn' }],
  [['batchProcessKeywords'], [['/p/a.jpg'], 1, 0, 'z'], 'batch_process_keywords',
    { filePaths: ['/p/a.jpg'], method: 1, enorcn: 0, preinput: 'z' }],
  [['login'], [{ email: 'a@b.c', password: 'pw' }], 'login', { credentials: { email: 'a@b.c', password: 'pw' } }],
  [['checkLogin'], [], 'check_login', {}],
  [['getUser'], [], 'get_user', {}],
  [['logout'], [], 'logout', {}],
  [['authenticate'], ['tok'], 'authenticate', { credentials: { token: 'tok' } }],
  [['checkOverdue', 'checkoverdue_from_main'], [], 'check_overdue', {}],
  [['getBalance', 'getbalance'], [], 'get_balance', {}],
  [['clientVersion'], [], 'client_version', {}],
];

test('the table covers the 36 commands', () => {
  assert.equal(new Set(METHODS.map((row) => row[2])).size, 36);
});

for (const [methods, args, command, sent] of METHODS) {
  for (const method of methods) {
    test(`${method} sends ${command} with its argument names`, async () => {
      await harness.forgetCalls();
      const settled = await callBridge(page, method, args);
      assert.deepEqual(await harness.recordedCalls(), [{ cmd: command, args: sent }]);
      // Only batchProcessKeywords may reject; every other method resolves.
      if (method !== 'batchProcessKeywords') assert.ok('resolved' in settled, JSON.stringify(settled));
    });
  }
}

// [method, arguments, JSON arguments received]: the bridge's own argument handling.
const ARGUMENT_RULES = [
  ['getNormalKeywords', ['/p/a.jpg', '1'], { filePath: '/p/a.jpg', enorcn: 1, preinput: '' }],
  ['getkeywords', ['/p/a.jpg', '0', null], { filePath: '/p/a.jpg', enorcn: 0, preinput: '' }],
  ['getNormalEnhancedKeywords', ['/p/a.jpg', '1'], { filePath: '/p/a.jpg', enorcn: 1 }],
  ['savesingleimage', ['4', '/p/a.jpg', record], { method: 4, filePath: '/p/a.jpg', jsonData: record }],
  ['saveSingleImage', ['4', '/p/a.jpg', record], { method: '4', filePath: '/p/a.jpg', jsonData: record }],
  ['exportToXlsx', [rows], { jsonDataArray: rows }],
  ['loadfromsqlitesingle', ['/p/b.jpg'], { filepath: '/p/b.jpg' }],
  ['batchProcessKeywords', [['/p/a.jpg'], 0, 1], { filePaths: ['/p/a.jpg'], method: 0, enorcn: 1, preinput: '' }],
  ['loadFromSqlite', ['1', '2', '10'], { page: '1', isdone: '2', pagesize: '10' }],
];

for (const [method, args, sent] of ARGUMENT_RULES) {
  test(`${method}(${JSON.stringify(args).slice(1, -1)}) sends ${JSON.stringify(sent)}`, async () => {
    await harness.forgetCalls();
    await callBridge(page, method, args);
    assert.deepEqual((await harness.recordedCalls()).map((call) => call.args), [sent]);
  });
}

test('getNormalKeywords with an empty path resolves the failure object and invokes nothing', async () => {
  await harness.forgetCalls();
  for (const empty of ['', undefined, null]) {
    assert.deepEqual(await callBridge(page, 'getNormalKeywords', [empty, 1, '']),
      { resolved: { error: true, message: 'filePath is required' } });
  }
  assert.deepEqual(await harness.recordedCalls(), []);
});

test('a command that succeeds resolves its value unchanged', async () => {
  assert.deepEqual(await callBridge(page, 'getAppVersion', []), { resolved: '1.0.9' });
});

test('a failing command resolves {error: true, message} with the dispatcher\'s own text', async () => {
  assert.deepEqual(await callBridge(page, 'reloadfolder', []), {
    resolved: {
      error: true,
      message: 'invalid args `folderPath` for command `reload_folder`: command reload_folder missing required key folderPath',
    },
  });
  const wrongKind = await callBridge(page, 'loadFromSqlite', ['one', 2, 10]);
  assert.equal(wrongKind.resolved.error, true);
  assert.match(wrongKind.resolved.message, /^invalid args `page` for command `load_from_sqlite`: /);
});

test('batchProcessKeywords rejects with the failure text instead of resolving', async () => {
  assert.deepEqual(await callBridge(page, 'batchProcessKeywords', [undefined, 0, 1, '']), {
    rejected: 'invalid args `filePaths` for command `batch_process_keywords`: command batch_process_keywords missing required key filePaths',
  });
});

test('several calls are in flight at once and each resolves with its own answer', async () => {
  const answers = await page.evaluate(() => Promise.all([
    window.electronAPI.getAppVersion(), window.electronAPI.reloadfolder(), window.electronAPI.getAppVersion(),
  ]));
  assert.equal(answers[0], '1.0.9');
  assert.equal(answers[1].error, true);
  assert.equal(answers[2], '1.0.9');
});

test('convertFilePath gives the shell\'s picture address (page-host\'s stand-in for asset://)', async () => {
  assert.equal(await page.evaluate(() => window.convertFilePath('/照片/a b#1.jpg')),
    '/__host/asset/' + encodeURIComponent('/照片/a b#1.jpg'));
});

// A stand-in shell whose check_login answers what the test sets, for the reduction table.
const SCRIPTED_SHELL = `
  window.__LEXIN__ = {
    invoke: function (cmd) {
      var answer = window.__answer;
      return answer && answer.reject !== undefined ? Promise.reject(answer.reject) : Promise.resolve(answer.value);
    }
  };`;

const CHECK_LOGIN_ANSWERS = [
  [{ value: { logged_in: true, balance_error: 'timeout' } }, true],
  [{ value: { logged_in: false, balance: 5 } }, false],
  [{ value: { balance: 0 } }, true],
  [{ value: { isoverdue: 0 } }, true],
  [{ value: { message: '请登录后再试' } }, false],
  [{ value: { message: 'other', balance_error: 'x' } }, true],
  [{ value: { balance: '5' } }, false],
  [{ value: {} }, false],
  [{ value: true }, true],
  [{ value: false }, false],
  [{ value: 'yes' }, false],
  [{ value: 1 }, false],
  [{ value: null }, false],
  [{ reject: 'No token found' }, false],
];

let scriptedPage;
function scripted() {
  scriptedPage = scriptedPage || harness.openPage({ withShell: false, initScript: SCRIPTED_SHELL });
  return scriptedPage;
}

test('checkLogin reduces the answer of check_login to a boolean', async () => {
  const stub = await scripted();
  for (const [answer, expected] of CHECK_LOGIN_ANSWERS) {
    const got = await stub.evaluate((a) => { window.__answer = a; return window.electronAPI.checkLogin(); }, answer);
    assert.equal(got, expected, JSON.stringify(answer));
  }
});

test('login resolves the answer, or {success: false, message} on failure', async () => {
  const stub = await scripted();
  const login = (answer) => stub.evaluate((a) => {
    window.__answer = a;
    return window.electronAPI.login({ email: 'a@b.c', password: 'pw' });
  }, answer);
  assert.deepEqual(await login({ value: { success: true, token: 'x' } }), { success: true, token: 'x' });
  assert.deepEqual(await login({ reject: '邮箱或密码错误' }), { success: false, message: '邮箱或密码错误' });
  assert.ok(!stub.consoleLines.some((line) => line.includes('pw')), 'the password never reaches the console');
});

test('without the shell: commands fail at once, login and checkLogin give up after 10 s, no listener, plain asset address', async () => {
  const bare = await harness.openPage({ withShell: false, beforeGoto: (p) => p.clock.install() });
  const failed = await callBridge(bare, 'getSelectedFilesNumber', []);
  assert.equal(failed.resolved.error, true);
  assert.match(failed.resolved.message, /invoke function is not available/);

  const waiting = bare.evaluate(() => Promise.all([
    window.electronAPI.checkLogin(), window.electronAPI.login({ email: 'a', password: 'b' }),
  ]));
  await bare.clock.runFor(9000);
  assert.equal(await bare.evaluate(() => typeof window.__LEXIN__), 'undefined');
  await bare.clock.runFor(1200);
  const [signedIn, login] = await waiting;
  assert.equal(signedIn, false);
  assert.equal(login.success, false);
  assert.match(login.message, /did not become available/);

  const handle = await bare.evaluate(() => {
    const h = window.electronAPI.onProcessingProgress(() => {});
    h.unlisten();
    return Object.keys(h);
  });
  assert.deepEqual(handle, ['unlisten']);
  assert.equal(await bare.evaluate(() => window.convertFilePath('/照片/a b.jpg')), 'asset:///照片/a b.jpg');
  await bare.close();
});
