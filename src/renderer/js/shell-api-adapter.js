// The page's one way to the native side: window.electronAPI. It wraps four
// services of the shell's script interface (window.__LEXIN__): invoke,
// listen, convertFileSrc and open. They are looked up at every call, so an
// interface that appears after this script ran is still used.
(function () {
  'use strict';

  var SHELL_WAIT_STEP_MS = 50;
  var SHELL_WAIT_LIMIT_MS = 10000;
  var OK_LABEL = '确定';
  var HELP_LABEL = '查看解决方法';

  // ----- the shell's services -----

  function shellService(name) {
    var shell = window.__LEXIN__;
    return shell && typeof shell[name] === 'function' ? shell[name] : null;
  }

  function failureText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  // Keys whose value is undefined are left out, as JSON has no such value.
  function argumentsObject(keys, values) {
    var args = {};
    keys.forEach(function (key, index) {
      if (values[index] !== undefined) args[key] = values[index];
    });
    return args;
  }

  // Rejects with the failure's text: the command's own error text, or a page-side one.
  function invokeCommand(command, args) {
    var invoke = shellService('invoke');
    if (!invoke) return Promise.reject('the shell\'s invoke function is not available');
    try {
      return Promise.resolve(invoke(command, args)).catch(function (reason) {
        return Promise.reject(failureText(reason));
      });
    } catch (error) {
      return Promise.reject(failureText(error));
    }
  }

  function failure(message) {
    return { error: true, message: message };
  }

  function callCommand(command, args) {
    return invokeCommand(command, args).catch(function (text) {
      console.warn('[bridge] ' + command + ' failed: ' + text);
      return failure(text);
    });
  }

  function waitForShell() {
    return new Promise(function (resolve, reject) {
      var waited = 0;
      (function check() {
        if (shellService('invoke')) return resolve();
        if (waited >= SHELL_WAIT_LIMIT_MS) {
          return reject('the shell did not become available within ' + SHELL_WAIT_LIMIT_MS / 1000 + ' s');
        }
        waited += SHELL_WAIT_STEP_MS;
        setTimeout(check, SHELL_WAIT_STEP_MS);
      })();
    });
  }

  function asInteger(value) {
    return typeof value === 'string' ? parseInt(value, 10) : value;
  }

  function orEmptyText(value) {
    return value === undefined || value === null || value === '' ? '' : value;
  }

  // ----- command methods -----

  var api = {};

  // Each row: the method names (aliases alike), the command, the JSON keys in parameter order.
  var plainCommands = [
    [['openFolder'], 'open_folder', []],
    [['reloadfolder'], 'reload_folder', ['folderPath']],
    [['getIptc'], 'get_iptc', ['filePaths']],
    [['loadFromSqlite', 'loadfromsqlite'], 'load_from_sqlite', ['page', 'isdone', 'pagesize']],
    [['getCountByPage', 'getCountbypage'], 'get_count_by_page', ['isdone', 'pagesize']],
    [['getFilesNumberByConditions', 'getFilesnumberbyconditions'], 'get_files_number_by_conditions', ['isdone']],
    [['selectSingleUpdate'], 'select_single_update', ['filepath', 'isselected']],
    [['selectAllUpdate', 'selectallupdate'], 'select_all_update', ['isselected', 'isdone']],
    [['getSelectedFilesNumber'], 'get_selected_files_number', []],
    [['getSelectedFilePaths', 'getselectedfilepaths'], 'get_selected_file_paths', []],
    [['getSingleFileByPath', 'loadfromsqlitesingle'], 'get_single_file_by_path', ['filepath']],
    [['getDataToEdit', 'getdatatoedit'], 'get_data_to_edit', ['filepath']],
    [['dropTable'], 'drop_table', []],
    [['renameSha', 'renamesha'], 'rename_sha', []],
    [['deleteTempFile'], 'delete_temp_file', ['singleOrAll', 'filePath']],
    [['getFiledataToExport', 'getfiledatatoexport'], 'get_filedata_to_export', ['method']],
    [['exportToXlsx'], 'export_to_xlsx', ['jsonDataArray', 'xlsxType']],
    [['saveCsv', 'savecsv'], 'save_csv', ['dataToSave', 'stockname']],
    [['removemetadata'], 'remove_metadata', ['filePath', 'json']],
    [['getAppVersion'], 'get_app_version', []],
    [['getGettyKeywords', 'getgettykeywords'], 'get_getty_keywords', ['filePath', 'preinput']],
    [['getGettyEnhancedKeywords', 'getgettyenhancedkeywords'], 'get_getty_enhanced_keywords', ['filePath', 'preinput']],
    [['getPromptKeywords', 'getpromptkeywords'], 'get_prompt_keywords', ['filePath']],
    [['translation'], 'translation', ['targetLang']],
    [['getUser'], 'get_user', []],
    [['logout'], 'logout', []],
    [['checkOverdue', 'checkoverdue_from_main'], 'check_overdue', []],
    [['getBalance', 'getbalance'], 'get_balance', []],
    [['clientVersion'], 'client_version', []]
  ];

  plainCommands.forEach(function (row) {
    var command = row[1];
    var keys = row[2];
    var method = function () {
      return callCommand(command, argumentsObject(keys, Array.prototype.slice.call(arguments)));
    };
    row[0].forEach(function (name) { api[name] = method; });
  });

  api.getNormalKeywords = api.getkeywords = function (filePath, enorcn, preinput) {
    if (!filePath) return Promise.resolve(failure('filePath is required'));
    return callCommand('get_normal_keywords', argumentsObject(['filePath', 'enorcn', 'preinput'],
      [filePath, asInteger(enorcn), orEmptyText(preinput)]));
  };

  api.getNormalEnhancedKeywords = api.getnormalenhancedkeywords = function (filePath, enorcn, preinput) {
    return callCommand('get_normal_enhanced_keywords', argumentsObject(['filePath', 'enorcn', 'preinput'],
      [filePath, asInteger(enorcn), preinput]));
  };

  function saveSingleImage(parseMethod) {
    return function (method, filePath, jsonData) {
      return callCommand('save_single_image', argumentsObject(['method', 'filePath', 'jsonData'],
        [parseMethod ? asInteger(method) : method, filePath, jsonData]));
    };
  }
  api.saveSingleImage = saveSingleImage(false);
  api.savesingleimage = saveSingleImage(true);

  // The one method whose failures reject: with the failure's text.
  api.batchProcessKeywords = function (filePaths, method, enorcn, preinput) {
    return invokeCommand('batch_process_keywords', argumentsObject(['filePaths', 'method', 'enorcn', 'preinput'],
      [filePaths, method, enorcn, orEmptyText(preinput)]));
  };

  api.login = function (credentials) {
    return waitForShell()
      .then(function () { return invokeCommand('login', argumentsObject(['credentials'], [credentials])); })
      .catch(function (text) {
        console.warn('[bridge] login failed: ' + text);
        return { success: false, message: failureText(text) };
      });
  };

  function isSignedIn(answer) {
    if (typeof answer === 'boolean') return answer;
    if (answer === null || typeof answer !== 'object') return false;
    if (answer.logged_in === true) return true;
    if (answer.logged_in === false) return false;
    if (typeof answer.balance === 'number') return true;
    if ('isoverdue' in answer) return true;
    if (typeof answer.message === 'string' && answer.message.indexOf('请登录') !== -1) return false;
    return 'balance_error' in answer;
  }

  api.checkLogin = function () {
    return waitForShell()
      .then(function () { return invokeCommand('check_login', {}); })
      .then(isSignedIn)
      .catch(function (text) {
        console.warn('[bridge] check_login failed: ' + text);
        return false;
      });
  };

  api.authenticate = function (token) {
    return callCommand('authenticate', { credentials: { token: token } });
  };

  // ----- events -----

  function isEmptyObject(value) {
    return Object.prototype.toString.call(value) === '[object Object]' && Object.keys(value).length === 0;
  }

  function eventData(event) {
    var hasPayload = event !== null && typeof event === 'object' &&
      Object.prototype.hasOwnProperty.call(event, 'payload');
    return hasPayload ? event.payload : event;
  }

  function listenTo(eventName, callback) {
    var removeHandler = null;
    var handle = { unlisten: function () { if (removeHandler) removeHandler(); } };
    var listen = shellService('listen');
    if (!listen) {
      console.warn('[bridge] the shell\'s event function is not available; ' + eventName + ' is not listened to');
      return handle;
    }
    var handler = function (event) {
      var data = eventData(event);
      if (data === undefined || data === null || isEmptyObject(data)) return;
      callback(data);
    };
    Promise.resolve()
      .then(function () { return listen(eventName, handler); })
      .then(function (unlisten) { if (typeof unlisten === 'function') removeHandler = unlisten; },
        function (reason) { console.warn('[bridge] listening to ' + eventName + ' failed: ' + failureText(reason)); });
    return handle;
  }

  api.onProcessingProgress = function (callback) {
    return listenTo('processing-progress', callback);
  };

  api.onProcessingComplete = function (callback) {
    listenTo('processing-complete', callback);
  };

  // ----- message box -----

  function escapeHtml(value) {
    return String(value === undefined || value === null ? '' : value)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  function buttonLabels(buttons) {
    if (!Array.isArray(buttons) || buttons.length === 0) return [OK_LABEL];
    return buttons.map(function (button) {
      if (typeof button === 'string') return button;
      if (button !== null && typeof button === 'object' && button.label !== undefined) return button.label;
      return OK_LABEL;
    });
  }

  function openInBrowser(url) {
    var fallback = function () { window.open(url, '_blank'); };
    var open = shellService('open');
    if (!open) return fallback();
    try {
      Promise.resolve(open(url)).catch(fallback);
    } catch (error) {
      fallback();
    }
  }

  var openBox = null;  // { close(index) } of the box on screen

  function messageBoxMarkup(title, message, kind, labels, helpLink) {
    var alarming = kind === 'error' || kind === 'warning';
    var html =
      '<div class="custom-message-box" role="dialog" aria-modal="true">' +
        '<div class="custom-message-box-header">' +
          '<span class="custom-message-box-icon ' + (alarming ? 'alarming' : 'informing') + '">' +
            (alarming ? '✕' : 'ℹ') + '</span>' +
          '<span class="custom-message-box-title">' + escapeHtml(title) + '</span>' +
        '</div>' +
        '<div class="custom-message-box-body">' + escapeHtml(message).replace(/\r?\n/g, '<br>') + '</div>';
    if (helpLink) {
      html += '<div class="custom-message-box-help"><a href="' + escapeHtml(helpLink.url) + '">🔗 ' +
        escapeHtml(helpLink.label) + '</a></div>';
    }
    html += '<div class="custom-message-box-footer">' +
      labels.map(function (label, index) {
        return '<button type="button" class="custom-message-box-button' + (index === 0 ? ' primary' : '') +
          '" data-index="' + index + '">' + escapeHtml(label) + '</button>';
      }).join('') +
      '</div></div>';
    return html;
  }

  api.dialogshowMessageBox = function (title, message, kind, buttons, helpLink) {
    return new Promise(function (resolve) {
      if (openBox) openBox.close(0);
      try {
        var link = helpLink && helpLink.url ? { url: helpLink.url, label: helpLink.label || HELP_LABEL } : null;
        var overlay = document.createElement('div');
        overlay.id = 'custom-message-box-overlay';
        overlay.innerHTML = messageBoxMarkup(title, message, kind, buttonLabels(buttons), link);

        var box = {
          close: function (index) {
            document.removeEventListener('keydown', onKey, true);
            if (overlay.parentNode) overlay.parentNode.removeChild(overlay);
            if (openBox === box) openBox = null;
            resolve(index);
          }
        };
        var onKey = function (event) {
          if (event.key === 'Escape' || event.key === 'Esc') {
            event.preventDefault();
            box.close(0);
          }
        };
        overlay.addEventListener('click', function (event) {
          if (event.target === overlay) return box.close(0);
          var button = event.target.closest('.custom-message-box-button');
          if (button) return box.close(parseInt(button.getAttribute('data-index'), 10));
          var anchor = event.target.closest('.custom-message-box-help a');
          if (anchor) {
            event.preventDefault();
            openInBrowser(link.url);
          }
        });
        document.addEventListener('keydown', onKey, true);
        document.body.appendChild(overlay);
        openBox = box;
        var primary = overlay.querySelector('.custom-message-box-button.primary');
        if (primary) primary.focus();
      } catch (error) {
        console.warn('[bridge] the message box could not be shown: ' + failureText(error));
        resolve(0);
      }
    });
  };

  // ----- page-wide -----

  // For every screen that builds markup from outside text.
  window.escapeHtml = escapeHtml;

  window.convertFilePath = function (filePath) {
    var convert = shellService('convertFileSrc');
    return convert ? convert(filePath) : 'asset://' + filePath;
  };

  window.electronAPI = api;
})();
