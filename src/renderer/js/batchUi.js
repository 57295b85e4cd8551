// Generating keywords from the page: the batch screen, which sends every
// selected picture through the chosen mode with at most 15 calls in flight,
// and the row button, which sends one picture and redraws its row.
(function () {
  'use strict';

  var api = window.electronAPI;
  var POOL_SIZE = 15;
  var OVERDUE_ANSWER = '账户已欠费，请联系管理员';
  var FAILURE_TEXT_LIMIT = 200;

  // The generation call of each method code; any other code makes none.
  var GENERATE_BY_METHOD = {
    0: function (path, language, extra) { return api.getNormalKeywords(path, language, extra); },
    1: function (path, language, extra) { return api.getgettykeywords(path, extra); },
    2: function (path) { return api.getpromptkeywords(path); },
    3: function (path, language, extra) { return api.getnormalenhancedkeywords(path, language, extra); },
    4: function (path, language, extra) { return api.getgettyenhancedkeywords(path, extra); }
  };

  function languageWord(language) {
    return language === 0 ? '英文关键词' : '中文关键词';
  }

  var TITLE_BY_METHOD = {
    0: function (language) { return '批量处理中英文关键词，写入' + languageWord(language); },
    1: function () { return '批量处理Getty关键词'; },
    2: function () { return '批量提取提示词'; },
    3: function (language) { return '批量处理中英文（英文强化排序）关键词，写入' + languageWord(language); },
    4: function () { return '批量处理Getty强化排序关键词'; }
  };

  function currentMethod() {
    return parseInt($('#method').val(), 10);
  }

  function currentLanguage() {
    return parseInt($('#enorcn').val(), 10);
  }

  function isSuccess(answer) {
    return answer !== null && typeof answer === 'object' && answer.writefile === 'success';
  }

  function member(answer, key) {
    return answer !== null && typeof answer === 'object' ? answer[key] : undefined;
  }

  function warn(title, message) {
    return api.dialogshowMessageBox(title, message, 'warning', ['确定']);
  }

  function setButtonBusy($button, busy) {
    if (busy) $button.prop('disabled', true).css({ background: '#f1f1f1', color: '#fff' });
    else $button.prop('disabled', false).css({ background: '#FFE9CA', color: '#DE811F' });
  }

  // ----- opening the batch screen -----

  async function onOpenBatch() {
    var $button = $('#getkeywords_batch');
    setButtonBusy($button, true);
    try {
      if (!(await api.checkLogin())) {
        await warn('提示', '请先登录');
        return;
      }
      await window.getbalance();
      var free = parseInt($('#balance').text(), 10) - parseInt($('#getuncountedfee').text(), 10) -
        parseInt($('#totalfee').text(), 10);
      // Numbers that cannot be read are no licence to spend: the user refreshes first.
      if (isNaN(free)) {
        await warn('提示!', '无法读取账户余额，请先刷新余额后再试。');
        return;
      }
      if (free <= 0) {
        await warn('提示!', '账户余额不足以完成批量生成，请充值。');
        return;
      }
      var selected = parseInt($('#selectnumber').text(), 10) || 0;
      if (selected === 0) {
        await warn('提示', '请先选择要处理的图片');
        return;
      }
      var title = TITLE_BY_METHOD[currentMethod()];
      if (title) $('#batch_result_panel_title').text(title(currentLanguage()));
      $('#successcount').text(0);
      $('#batch_total_count').text(selected);
      $('#batch_current_index').text(0);
      $('#startbatch').prop('disabled', false);
      $('#batch_result_panel').show();
    } finally {
      setButtonBusy($button, false);
    }
  }

  // ----- one run -----

  function firstFailureText(writefile) {
    var text = typeof writefile === 'string' ? writefile : JSON.stringify(writefile);
    return text.slice(0, FAILURE_TEXT_LIMIT);
  }

  // Runs the pool over the paths. After a stop no new picture starts, and the
  // run ends only once every call in flight has answered and been counted.
  function runPool(paths, generate, language, extra) {
    return new Promise(function (resolve) {
      var outcome = { successes: 0, failures: 0, firstFailure: '', stopped: false };
      var next = 0;
      var running = 0;

      function startNext() {
        var path = paths[next];
        next += 1;
        running += 1;
        Promise.resolve()
          .then(function () { return generate(path, language, extra); })
          .then(count, function (error) { count({ error: true, message: String(error) }); });
      }

      function count(answer) {
        running -= 1;
        if (isSuccess(answer)) {
          outcome.successes += 1;
        } else {
          outcome.failures += 1;
          var writefile = member(answer, 'writefile');
          if (outcome.firstFailure === '' && writefile !== undefined) outcome.firstFailure = firstFailureText(writefile);
        }
        $('#batch_current_index').text(outcome.successes + outcome.failures);
        $('#successcount').text(outcome.successes);
        if ($('#stopbatch').data('stop') === true) outcome.stopped = true;
        if (!outcome.stopped && next < paths.length) startNext();
        if (running === 0) resolve(outcome);
      }

      if (paths.length === 0) return resolve(outcome);
      while (next < paths.length && running < POOL_SIZE) startNext();
    });
  }

  async function finishRun(outcome) {
    if (outcome.stopped) {
      await warn('提示!', '用户停止处理\n已处理的图片：成功 ' + outcome.successes + ' 个，失败 ' + outcome.failures + ' 个。');
      await window.getbalance();
      return;
    }
    await window.getbalance();
    await window.loadfromsqlite(window.listPage(), window.listFilter(), window.listPageSize());
    var counts = '成功 ' + outcome.successes + ' 个，失败 ' + outcome.failures + ' 个。';
    if (window.isWritePermissionFailure(outcome.firstFailure)) {
      await api.dialogshowMessageBox('写入权限不足', '批量处理完成！\n' + counts + '\n\n失败原因：' + outcome.firstFailure +
        '\n\n点击下方链接查看解决方法。', 'warning', ['确定'], window.writePermissionHelpLink);
      return;
    }
    var message = '批量处理完成！共成功处理 ' + outcome.successes + ' 个项目，失败 ' + outcome.failures + ' 个。';
    if (outcome.firstFailure !== '') message += '\n\n失败原因：' + outcome.firstFailure;
    await api.dialogshowMessageBox('处理完成！', message, 'info', ['确定']);
  }

  async function onStart() {
    $('#stopbatch').data('stop', false).prop('disabled', false);
    $('#startbatch, #closebatchpanel').prop('disabled', true);
    try {
      var method = currentMethod();
      var generate = GENERATE_BY_METHOD[method];
      var language = currentLanguage();
      var extra = $('#preinput').val();
      var paths = await api.getselectedfilepaths();
      if (!Array.isArray(paths)) {
        var reason = paths && typeof paths.message === 'string' ? paths.message : String(paths);
        await api.dialogshowMessageBox('处理出错!', reason, 'error', ['确定']);
        return;
      }
      var outcome = generate ? await runPool(paths, generate, language, extra)
        : { successes: 0, failures: 0, firstFailure: '', stopped: false };
      await finishRun(outcome);
    } catch (error) {
      await api.dialogshowMessageBox('处理出错!', error && error.message ? error.message : String(error), 'error', ['确定']);
    } finally {
      $('#stopbatch').prop('disabled', true);
      $('#closebatchpanel, #startbatch').prop('disabled', false);
    }
  }

  function onStop() {
    $('#stopbatch').data('stop', true).prop('disabled', true);
    api.dialogshowMessageBox('提示!', '已经标记为停止，将在当前并发任务完成后停止。', 'info', ['确定']);
  }

  // The filter's change clears every selection and shows page 1 of the
  // unfinished pictures. "取消选择" is not fired as well: its reload of the page
  // shown before could land after page 1 and leave an empty page past the end.
  function onClose() {
    $('#isdone').val('0').trigger('change');
    $('#batch_result_panel').hide();
  }

  // ----- one picture from its row -----

  function showRowFailure($row, answer) {
    var writefile = member(answer, 'writefile');
    var error = member(answer, 'error');
    var message = member(answer, 'message');
    var written = writefile === undefined || writefile === null ? '' : String(writefile);
    var detail = typeof error === 'string' ? error : (typeof message === 'string' ? message : '');
    $row.find('#tdtitle, #tddescription, #tdkeywords').hide();
    $row.find('#errorinfo').text('文件写入关键词失败，请检查文件或联系客服' + written + ' ' + detail + ' ')
      .css({ background: 'red', color: '#fff' }).show();
    if (window.isWritePermissionFailure(written)) {
      return api.dialogshowMessageBox('写入权限不足', written + '\n\n点击下方链接查看解决方法。', 'warning', ['确定'],
        window.writePermissionHelpLink);
    }
    // A save reply carries its reason in `writefile` alone: no empty brackets then.
    var reason = detail === '' ? '' : '（ ' + detail + '）';
    return warn('提示!', written + '写入关键词失败，请检查文件或联系客服。' + reason);
  }

  async function onRowGenerate(event) {
    event.stopPropagation();
    var $button = $(this);
    var path = $button.attr('data-filepath');
    setButtonBusy($button, true);
    try {
      if (!(await api.checkLogin())) {
        await warn('请登录', '账户已登出，请登录。');
        return;
      }
      if ($('#isOverdueHidden').val() === '1') {
        await warn('已欠费', '账户已欠费，请联系管理员或前往网站充值。');
        return;
      }
      var $row = window.listRowOf(path);
      $row.find('#errorinfo').empty().hide().css({ background: '', color: '' });
      $row.find('#tdtitle, #tddescription, #tdkeywords').show();
      var generate = GENERATE_BY_METHOD[currentMethod()];
      if (!generate) return;
      var answer = await generate(path, $('#enorcn').val(), $('#preinput').val());
      if (answer === OVERDUE_ANSWER) {
        window.turnoverdue(1);
        return;
      }
      if (!isSuccess(answer)) {
        await showRowFailure(window.listRowOf(path), answer);
        return;
      }
      await window.redrawRowByPath(path);
    } finally {
      setButtonBusy($button, false);
    }
  }

  $(function () {
    $('#getkeywords_batch').on('click', onOpenBatch);
    $('#startbatch').on('click', onStart);
    $('#stopbatch').data('stop', false).on('click', onStop);
    $('#closebatchpanel').on('click', onClose);
    $('#iptcList').on('click', '#get-keywords', onRowGenerate);
  });
})();
