// Markup of one row of the picture list, by the kind of result the row holds,
// and the tooltips of its cells and buttons. Every text from a record is
// escaped, in element content and in attribute values alike, so no file name
// or stored result can add markup to the page.
(function () {
  'use strict';

  var escapeHtml = window.escapeHtml;

  var text = window.recordText;
  var keywordCount = window.keywordCount;

  function leadingCells(index, item) {
    var path = text(item.filepath);
    var name = text(item.file);
    var selected = Number(item.isselected) === 1;
    return '<tr class="iptcitem" data-index="' + escapeHtml(index) + '" data-selected="' + selected +
      '" data-isdone="' + (Number(item.isdone) === 1) + '" filename="' + escapeHtml(name) +
      '" data-filename="' + escapeHtml(name) + '" data-filepath="' + escapeHtml(path) + '">' +
      '<td id="tdcheckbox"><div class="tdcheckboxdiv' + (selected ? ' selected' : '') + '">' +
        (selected ? window.checkedsvg() : '') + '</div></td>' +
      '<td id="tdisdone" style="display: none;" data-tooltip="使用本软件才会显示为已完成">' + window.checkedsvg() + '</td>' +
      '<td id="preview"><img src="' + escapeHtml(window.convertFilePath(path)) + '" alt="预览"></td>' +
      '<td id="tdfilename" data-tooltip="' + escapeHtml(name) + '">' + escapeHtml(name) + '</td>' +
      '<td id="tdfiletype">' + escapeHtml(item.filetype) + '</td>' +
      '<td id="errorinfo" colspan="3" style="display: none;"></td>';
  }

  function trailingCells(item) {
    var path = escapeHtml(item.filepath);
    return '<td id="tdgetkeywords"><div class="button-grid">' +
        '<button type="button" class="modifybutton" id="get-keywords" data-filepath="' + path +
          '" data-tooltip="单独获取关键词，注意扣费">写关键词</button>' +
        '<button type="button" class="modifybutton" id="detailmodify" data-filepath="' + path +
          '" data-tooltip="对文件进行详细修改">单独编辑</button>' +
      '</div></td>' +
      '<td id="tdjsonsave" style="display: none;"><div class="json_data" data-filepath="' + path +
        '" style="display: none;">' + escapeHtml(item.usercomment) + '</div></td>' +
      '</tr>';
  }

  function resultBox(cellId, boxId, cellTooltip, label, whole, count) {
    return '<td id="' + cellId + '"' + (cellTooltip ? ' data-tooltip="' + cellTooltip + '"' : '') + '><div id="' + boxId + '">' +
      '<div class="tdlabel" data-tooltip="' + escapeHtml(whole) + '">' + escapeHtml(label) + '</div>' +
      '<div class="tdcount">' + count + '</div></div></td>';
  }

  function resultBoxes(item, labelPrefix) {
    var title = text(item.title);
    var description = text(item.description);
    var keywords = text(item.keywords);
    return resultBox('tdtitle', 'tdtitlediv', '只显示在图片中的标题', labelPrefix + '标题', title,
        '共' + title.length + '个字符') +
      resultBox('tddescription', 'tddescriptiondiv', '', labelPrefix + '描述', description,
        '共' + description.length + '个字符') +
      resultBox('tdkeywords', 'tdkeywordsdiv', '图片中的关键词', labelPrefix + '关键词', keywords,
        '共' + keywordCount(keywords) + '个词');
  }

  window.makeemptytr = function (index, item) {
    return leadingCells(index, item) +
      '<td id="tdtitle"><div id="tdtitlediv" style="display: none;"></div></td>' +
      '<td id="tddescription"><div id="tddescriptiondiv" style="display: none;"></div></td>' +
      '<td id="tdkeywords"><div id="tdkeywordsdiv" style="display: none;"></div></td>' +
      trailingCells(item);
  };

  window.makeprompttr = function (index, item) {
    return leadingCells(index, item) + '<td id="prompt" colspan="3">已生成提示词</td>' + trailingCells(item);
  };

  window.makenormaltr = function (index, item) {
    var language = Number(item.enorcn) === 0 ? '英文' : '中文';
    return leadingCells(index, item) + resultBoxes(item, language) + trailingCells(item);
  };

  window.makegettytr = function (index, item) {
    return leadingCells(index, item) + resultBoxes(item, 'Getty版 ') + trailingCells(item);
  };

  // The builder for the row's state; the empty text when the row matches none.
  window.maketrbystate = function (index, item) {
    if (!item || typeof item !== 'object') return '';
    var isdone = Number(item.isdone);
    var iskeywords = Number(item.iskeywords);
    var isgetty = Number(item.isgetty);
    if (isdone === 0) return window.makeemptytr(index, item);
    if (isdone !== 1) return '';
    if (iskeywords === 0) return window.makeprompttr(index, item);
    if (iskeywords !== 1) return '';
    if (isgetty === 0) return window.makenormaltr(index, item);
    if (isgetty === 1) return window.makegettytr(index, item);
    return '';
  };

  // ----- tooltips of the rows -----
  // The rows draw their tooltips themselves (data-tooltip) instead of leaving
  // them to the window: the window's tooltip stays where it is until the
  // pointer moves, so it stood over the edit dialog that opened from a row's
  // button, and over a row that a redraw had replaced. This one closes as soon
  // as its element is gone or anything else comes under the pointer.
  var TOOLTIP_DELAY_MS = 500;
  var POINTER_GAP_PX = 16;
  var pointer = { x: -1, y: -1 };
  var anchor = null;
  var timer = null;
  var watcher = null;

  function tooltipBox() {
    var box = document.getElementById('row-tooltip');
    if (box) return box;
    box = document.createElement('div');
    box.id = 'row-tooltip';
    box.setAttribute('role', 'tooltip');
    box.style.display = 'none';
    document.body.appendChild(box);
    return box;
  }

  function stillUnderPointer(element) {
    if (!element.isConnected) return false;
    var hit = document.elementFromPoint(pointer.x, pointer.y);
    return hit !== null && element.contains(hit);
  }

  function closeTooltip() {
    clearTimeout(timer);
    timer = null;
    anchor = null;
    watcher.disconnect();
    var box = document.getElementById('row-tooltip');
    if (box && box.style.display !== 'none') box.style.display = 'none';
  }

  // Beside the pointer, kept inside the window.
  function place(box) {
    var width = box.offsetWidth;
    var height = box.offsetHeight;
    var left = Math.min(pointer.x + POINTER_GAP_PX, window.innerWidth - width - 4);
    var top = pointer.y + POINTER_GAP_PX;
    if (top + height > window.innerHeight - 4) top = pointer.y - POINTER_GAP_PX - height;
    box.style.left = Math.max(left, 4) + 'px';
    box.style.top = Math.max(top, 4) + 'px';
  }

  function openTooltip() {
    timer = null;
    if (!anchor || !stillUnderPointer(anchor)) return closeTooltip();
    var box = tooltipBox();
    box.textContent = anchor.getAttribute('data-tooltip');
    box.style.display = 'block';
    place(box);
    return undefined;
  }

  // Any change to the page may cover or remove the element: a dialog, a
  // message box, an overlay or a redraw of the list.
  function recheck() {
    if (anchor && !stillUnderPointer(anchor)) closeTooltip();
  }

  function onPointerOver(event) {
    pointer = { x: event.clientX, y: event.clientY };
    var target = event.target instanceof Element ? event.target.closest('#iptcList [data-tooltip]') : null;
    if (target === anchor) return;
    closeTooltip();
    if (!target || target.getAttribute('data-tooltip') === '') return;
    anchor = target;
    timer = setTimeout(openTooltip, TOOLTIP_DELAY_MS);
    watcher.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
  }

  function onPointerMove(event) {
    pointer = { x: event.clientX, y: event.clientY };
  }

  function onPointerOut(event) {
    if (event.relatedTarget === null) closeTooltip();
  }

  $(function () {
    watcher = new MutationObserver(recheck);
    document.addEventListener('mouseover', onPointerOver, true);
    document.addEventListener('mousemove', onPointerMove, true);
    document.addEventListener('mouseout', onPointerOut, true);
    // As the window's own tooltips do, a press, a key or a scroll puts it away.
    ['mousedown', 'keydown', 'wheel', 'scroll'].forEach(function (name) {
      document.addEventListener(name, closeTooltip, true);
    });
  });
})();
