// Language switching of every finished normal-mode picture, and the reload of
// the open folder that follows it (shared with the rename screen): the list
// must not go on showing paths or texts that no longer match the pictures.
(function () {
  'use strict';

  var api = window.electronAPI;

  function isFolderOpen() {
    return $('#workingDirectory').text() !== '';
  }
  window.isFolderOpen = isFolderOpen;

  // After a failed reload the rows may name pictures that are gone: the list
  // is emptied and the user opens the folder again.
  async function forgetFolder(reason) {
    await api.dialogshowMessageBox('重新载入失败', reason + '\n\n列表已清空，请重新打开文件夹。', 'warning', ['确定']);
    await api.dropTable();
    $('#iptcList').empty();
    $('#fileTotalNumber, #currentfilter').text(0);
    window.setWorkingDirectory('');
    await window.getSelectedFilesNumber();
  }

  // One reload at a time: a double click on a screen's way back reloads once.
  window.reloadWorkingFolder = window.oneAtATime(async function ($screen) {
    var answer = await api.reloadfolder($('#workingDirectory').text());
    if (!answer || answer.error || !Array.isArray(answer.imageFiles)) {
      var reason = answer && typeof answer.message === 'string' ? answer.message : String(answer);
      console.warn('打开文件夹失败:', reason);
      $screen.hide();
      $('body').css('overflow', '');
      await forgetFolder(reason);
      return;
    }
    var pageSize = window.listPageSize();
    $('#fileTotalNumber').text('');
    $screen.hide();
    window.showloding_panelmask();
    try {
      await window.getlocalfilemetadata(answer.imageFiles);
      $('#isdone').val('2');
      await window.loadfromsqlite(1, 2, pageSize);
    } finally {
      window.showloding_panelmask();
    }
  });

  // The line under the heading: done, the counts of a switch that did not
  // fully succeed, or why it failed.
  function outcomeLine(answer) {
    if (answer === true) return '已完成';
    if (answer === null || typeof answer !== 'object') return null;
    if (answer.error === true) return '切换失败：' + answer.message;
    if (answer.success === false) {
      return '未全部完成：成功 ' + (answer.processed || 0) + ' 张，失败 ' + (answer.errors || 0) + ' 张';
    }
    return answer.success === true ? '已完成' : null;
  }

  async function switchLanguage(target, letter) {
    if (!isFolderOpen()) return;
    $('body').css('overflow', 'hidden');
    $('#isdone_translate, #translang_back').hide();
    $('#translang_enorcn').text(letter);
    $('#translang').show();
    var line = outcomeLine(await api.translation(target));
    if (line !== null) $('#isdone_translate').text(line).show();
    $('#translang_back').show();
  }

  function onBack() {
    $('body').css('overflow', '');
    return window.reloadWorkingFolder($('#translang')).then(function () { $('#translang_back').hide(); });
  }

  $(function () {
    $('#en2cn').on('click', function () { return switchLanguage('cn', '中'); });
    $('#cn2en').on('click', function () { return switchLanguage('en', '英'); });
    $('#translang_back').on('click', onBack);
  });
})();
