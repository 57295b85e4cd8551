// Renaming every picture of the library to the SHA-1 of its path, then
// reloading the open folder through the language screen's reload.
(function () {
  'use strict';

  var api = window.electronAPI;

  async function onRename() {
    if (!window.isFolderOpen()) return;
    // "取消" comes first, so Escape and a click beside the box, which answer
    // the first button, cancel too.
    var choice = await api.dialogshowMessageBox('请确认！',
      '批量重命名只能应用文件夹内的全部图片，并且会重新加载当前文件夹，是否继续？', 'question', ['取消', '确定']);
    if (choice !== 1) return;
    $('#rename_back').hide();
    $('#rename').show();
    var answer = await api.renamesha();
    console.log('[rename] ' + JSON.stringify(answer));
    var failed = Array.isArray(answer) ? answer.filter(function (status) {
      return status && typeof status === 'object' && status.status === 'error';
    }) : [];
    $('#rename_back').show();
    if (answer && answer.error === true) {
      await api.dialogshowMessageBox('改名失败', answer.message, 'error', ['确定']);
    } else if (failed.length > 0) {
      await api.dialogshowMessageBox('部分改名失败', failed.length + ' 个文件改名失败：\n' +
        failed.slice(0, 5).map(function (status) { return status.filePath + ': ' + status.message; }).join('\n'),
        'warning', ['确定']);
    }
  }

  $(function () {
    $('#renamesha').on('click', onRename);
    $('#rename_back').on('click', function () { return window.reloadWorkingFolder($('#rename')); });
  });
})();
