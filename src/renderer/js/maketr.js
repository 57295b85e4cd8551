// Markup of one row of the picture list, by the kind of result the row holds.
// Every text from a record is escaped, in element content and in attribute
// values alike, so no file name or stored result can add markup to the page.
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
      '<td id="tdisdone" style="display: none;" title="使用本软件才会显示为已完成">' + window.checkedsvg() + '</td>' +
      '<td id="preview"><img src="' + escapeHtml(window.convertFilePath(path)) + '" alt="预览"></td>' +
      '<td id="tdfilename" title="' + escapeHtml(name) + '">' + escapeHtml(name) + '</td>' +
      '<td id="tdfiletype">' + escapeHtml(item.filetype) + '</td>' +
      '<td id="errorinfo" colspan="3" style="display: none;"></td>';
  }

  function trailingCells(item) {
    var path = escapeHtml(item.filepath);
    return '<td id="tdgetkeywords"><div class="button-grid">' +
        '<button type="button" class="modifybutton" id="get-keywords" data-filepath="' + path +
          '" title="单独获取关键词，注意扣费">写关键词</button>' +
        '<button type="button" class="modifybutton" id="detailmodify" data-filepath="' + path +
          '" title="对文件进行详细修改">单独编辑</button>' +
      '</div></td>' +
      '<td id="tdjsonsave" style="display: none;"><div class="json_data" data-filepath="' + path +
        '" style="display: none;">' + escapeHtml(item.usercomment) + '</div></td>' +
      '</tr>';
  }

  function resultBox(cellId, boxId, cellTooltip, label, whole, count) {
    return '<td id="' + cellId + '"' + (cellTooltip ? ' title="' + cellTooltip + '"' : '') + '><div id="' + boxId + '">' +
      '<div class="tdlabel" title="' + escapeHtml(whole) + '">' + escapeHtml(label) + '</div>' +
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
})();
