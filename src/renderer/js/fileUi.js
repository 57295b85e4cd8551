// Picture list: opening a folder, the import behind its progress overlay, and
// loading one page of rows. Only one page (10 to 100 rows) is ever drawn;
// progress events touch the overlay's bar and counts, never the table.
(function () {
  'use strict';

  var api = window.electronAPI;

  function readEventData(data, eventName) {
    var payload = data;
    if (typeof payload === 'string') {
      try {
        payload = JSON.parse(payload);
      } catch (error) {
        console.warn('[list] ' + eventName + ' ignored: its payload is not JSON');
        return null;
      }
    }
    if (payload === null || typeof payload !== 'object' || !('processed' in payload) || !('total' in payload)) {
      console.warn('[list] ' + eventName + ' ignored: no processed and total in its payload');
      return null;
    }
    return payload;
  }

  // Pictures are imported in parallel, so their progress events may arrive
  // out of order: within one import the shown count never goes back.
  var shownProgress = { total: NaN, processed: -1 };

  function onProgress(data) {
    var payload = readEventData(data, 'processing-progress');
    if (!payload) return;
    var processed = Number(payload.processed);
    var total = Number(payload.total);
    if (total === shownProgress.total && processed < shownProgress.processed) return;
    shownProgress = { total: total, processed: processed };
    var share = total > 0 ? processed / total * 100 : 0;
    document.getElementById('progress-container').style.width = share + '%';
    document.getElementById('importedcount').textContent = String(payload.processed);
    document.getElementById('fileTotalNumber_panelmask').textContent = String(payload.total);
  }

  function onComplete(data) {
    var payload = readEventData(data, 'processing-complete');
    if (!payload) return;
    document.getElementById('fileTotalNumber').textContent = String(payload.total);
  }

  // Registered while the script loads, once for the life of the page.
  api.onProcessingProgress(onProgress);
  api.onProcessingComplete(onComplete);

  var importOverlayShown = false;

  window.showloding_panelmask = function () {
    if (!importOverlayShown) {
      // Until the new import's first event the bar and count show nothing done,
      // not the end of the import before.
      shownProgress = { total: NaN, processed: -1 };
      document.getElementById('progress-container').style.width = '0%';
      document.getElementById('importedcount').textContent = '0';
      $('#selectall').prop('disabled', true);
      $('#fullscreen-gif').show();
      importOverlayShown = true;
    } else {
      $('#selectall').prop('disabled', false);
      $('#fullscreen-gif').hide();
      importOverlayShown = false;
    }
  };

  window.getlocalfilemetadata = async function (filePaths) {
    var count = Array.isArray(filePaths) ? filePaths.length : 0;
    $('#fileTotalNumber, #fileTotalNumber_panelmask').text(count);
    var answer = await api.getIptc(filePaths);
    if (answer && answer.error) console.warn('[list] import failed: ' + answer.message);
    // The import replaced the table, and every selection of the old one with it.
    await window.getSelectedFilesNumber();
  };

  function isFailure(answer) {
    return !answer || answer.error === true;
  }

  function navigatorMarkup(page, pages) {
    return '<thead><tr><td colspan="9">' +
      '<div id="navigator" class="navigator" data-totalpage="' + pages + '" data-page="' + page + '">' +
        '<button type="button" id="prevPage" class="navbtn">上一页</button>' +
        '<input type="number" id="page" class="navinput" value="' + page + '">' +
        '<span>/</span><span>' + pages + '</span>' +
        '<button type="button" id="goPage" class="navbtn">GO</button>' +
        '<button type="button" id="nextPage" class="navbtn">下一页</button>' +
      '</div></td></tr></thead>';
  }

  var HEADER = '<thead id="thead"><tr>' +
    '<th style="width: 80px;">选择</th><th style="display: none;">完成</th><th>预览</th><th>文件名</th>' +
    '<th style="width: 80px;">文件类型</th><th style="width: 100px;">标题</th><th style="width: 100px;">描述</th>' +
    '<th style="width: 100px;">关键词</th><th>操作</th></tr></thead>';

  window.loadfromsqlite = async function (page, isdone, pagesize) {
    page = page === undefined ? 1 : page;
    isdone = isdone === undefined ? 2 : isdone;
    pagesize = pagesize === undefined ? 10 : pagesize;
    if ([page, isdone, pagesize].some(function (value) { return typeof value !== 'number'; })) {
      page = parseInt(page, 10);
      isdone = parseInt(isdone, 10);
      pagesize = parseInt(pagesize, 10);
    }
    var answers = await Promise.all([
      api.loadfromsqlite(page, isdone, pagesize),
      api.getCountbypage(isdone, pagesize),
      api.getFilesnumberbyconditions(isdone)
    ]);
    var rows = answers[0];
    var pageCount = answers[1];
    if (isFailure(rows) || !Array.isArray(rows) || isFailure(pageCount)) return false;
    $('#currentfilter').text(typeof answers[2] === 'number' ? answers[2] : 0);
    var pages = Array.isArray(pageCount) && pageCount[0] ? Number(pageCount[0].pagenumber) || 0 : 0;
    var markup = HEADER + '<tbody>' + rows.map(function (item, position) {
      return window.maketrbystate(position + 1, item);
    }).join('') + '</tbody>' + navigatorMarkup(page, pages);
    document.getElementById('iptcList').innerHTML = markup;
    return true;
  };

  // The folder-dependent actions (language switch, rename) work only while a folder is open.
  function setWorkingDirectory(path) {
    $('#workingDirectory').text(path);
    $('#renamesha, #en2cn, #cn2en').prop('disabled', path === '');
  }
  window.setWorkingDirectory = setWorkingDirectory;

  async function onOpenFolder() {
    var answer = await api.openFolder();
    if (isFailure(answer) || !Array.isArray(answer.imageFiles)) {
      console.warn('[list] no folder opened: ' + (answer && answer.message));
      return;
    }
    $('#fileTotalNumber').text('');
    setWorkingDirectory('');
    window.showloding_panelmask();
    try {
      await window.getlocalfilemetadata(answer.imageFiles);
      // The first page shows every picture; the selector says so, so paging stays on the same filter.
      $('#isdone').val('2');
      await window.loadfromsqlite(1, 2, window.listPageSize());
      setWorkingDirectory(String(answer.folderPath || ''));
    } finally {
      window.showloding_panelmask();
    }
  }

  $(function () {
    $('#openFolder').on('click', window.oneAtATime(onOpenFolder));
  });
})();
