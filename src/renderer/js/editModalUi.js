// Edit dialog: one finished picture's stored result in the normal, Getty or
// prompt layout, edited and written back into the picture. Enhanced results
// (methods 3 and 4) are edited like normal and Getty ones and saved under
// their own method code.
(function () {
  'use strict';

  var api = window.electronAPI;
  var PREFIX = '#single_image_edit_panel_';
  // The last three are this system's refusals of a write: not permitted (an
  // immutable file), permission denied, read-only file system.
  var WRITE_PERMISSION_MARKS = ['没有写入权限', '只读', 'os error 5', '拒绝访问',
    '(os error 1)', '(os error 13)', '(os error 30)'];

  // Shared with the batch screen: the write-permission test and its help link.
  window.isWritePermissionFailure = function (text) {
    var value = typeof text === 'string' ? text : '';
    return WRITE_PERMISSION_MARKS.some(function (mark) { return value.indexOf(mark) !== -1; });
  };
  window.writePermissionHelpLink = { url: 'https://www.brelvanto.com/fix-write-permission.html', label: '查看解决方法' };

  // Full-width commas count as commas; blank parts are dropped, duplicates kept.
  function keywordList(text) {
    return String(text || '').replace(/，/g, ',').split(',')
      .map(function (part) { return part.trim(); })
      .filter(function (part) { return part !== ''; });
  }

  var joinedText = window.joinedText;

  function fillText(name, value) {
    var text = window.recordText(value);
    $(PREFIX + name).val(text);
    $(PREFIX + name + '_length').text(text.length);
  }

  function fillKeywords(name, value) {
    $(PREFIX + name).val(joinedText(value));
    $(PREFIX + name + '_length').text(window.keywordCount(value));
  }

  // A stored value outside the list leaves the select without a choice.
  function choose(selectName, value) {
    var select = $(PREFIX + selectName)[0];
    var match = Array.prototype.find.call(select.options, function (option) {
      return !option.disabled && option.value === value;
    });
    select.selectedIndex = match ? match.index : -1;
  }

  function chosen(selectName) {
    var select = $(PREFIX + selectName)[0];
    var option = select.options[select.selectedIndex];
    return option && !option.disabled ? option.value : null;
  }

  function showPicture(holderId, path) {
    var img = document.createElement('img');
    img.src = window.convertFilePath(path);
    img.alt = '预览';
    $(holderId).empty().append(img);
  }

  function storedRecord(text) {
    var record = window.parseRecord(text);
    if (record !== null) return record;
    console.warn('[edit] the stored result is not a record; shown as empty');
    return {};
  }

  function showNormalLayout(record, path) {
    var $panel = $('#single_image_edit_panel');
    $panel.find('[data-isgetty="0"], [data-iskeywords="1"]').show();
    $panel.find('[data-iskeywords="0"]').hide();
    $(PREFIX + 'description_en, ' + PREFIX + 'keywords_en').css('height', '');
    var flag = Number(record.enorcn);
    $('#isenorcn2_single').val(typeof record.enorcn === 'number' && !isNaN(flag) ? String(flag) : '');
    ['title_cn', 'title_en', 'description_cn', 'description_en'].forEach(function (name) {
      fillText(name, record[name]);
    });
    fillKeywords('keywords_cn', record.keywords_cn);
    fillKeywords('keywords_en', record.keywords_en);
    $(PREFIX + 'keykeywords_cn').val(joinedText(record.keykeywords_cn));
    $(PREFIX + 'zovirud_category').val(joinedText(record.zovirud_category));
    choose('Adobe_category', record.adobe_category);
    choose('Shutterstock_category', record.shutterstock_category);
    showPicture(PREFIX + 'preview', path);
  }

  function showGettyLayout(record, path) {
    var $panel = $('#single_image_edit_panel');
    $panel.find('[data-iskeywords="1"]').show();
    $panel.find('[data-isgetty="0"], [data-iskeywords="0"]').hide();
    fillText('title_en', record.title);
    fillText('description_en', record.description);
    $(PREFIX + 'description_en').css('height', '20vh');
    fillKeywords('keywords_en', record.keywords);
    $(PREFIX + 'keywords_en').css('height', '45vh');
    showPicture(PREFIX + 'preview', path);
  }

  function showPromptLayout(record, row, path) {
    var $panel = $('#single_image_edit_panel');
    $panel.find('[data-iskeywords="1"]').hide();
    $panel.find('[data-iskeywords="0"]').show();
    var suffix = ' --ar ' + row.imagewidth + ':' + row.imageheight;
    for (var n = 1; n <= 5; n += 1) {
      var prompt = record['prompt' + n];
      $(PREFIX + 'prompt' + n).val((prompt === undefined || prompt === null ? '' : String(prompt)) + suffix);
    }
    showPicture(PREFIX + 'preview_2', path);
  }

  function isEmptyAnswer(answer) {
    return !answer || typeof answer !== 'object' || answer.error === true || Object.keys(answer).length === 0;
  }

  async function onEditClick(event) {
    event.stopPropagation();
    var $row = $(this).closest('tr.iptcitem');
    $('#iptcList tr.iptcitem').css('color', '');
    $row.css('color', 'red');
    if ($row.attr('data-isdone') !== 'true') {
      window.alert('当前图片未获取关键词，请先获取关键词');
      return;
    }
    var path = $row.attr('data-filepath');
    var row = await api.getdatatoedit(path);
    if (isEmptyAnswer(row)) {
      window.alert('无法获取文件数据，请重试');
      return;
    }
    var record = storedRecord(row.usercomment);
    $('#single_image_edit_panel_method').val(String(row.method === null || row.method === undefined ? 0 : row.method));
    $('#single_filepath').val(path);
    $('#single_filename').val($row.attr('data-filename'));
    $('#single_image_edit_panel_index').val($row.attr('data-index'));
    var iskeywords = Number(row.iskeywords);
    var isgetty = Number(row.isgetty);
    if (iskeywords === 1 && isgetty === 0) showNormalLayout(record, path);
    else if (isgetty === 1) showGettyLayout(record, path);
    else if (iskeywords === 0) showPromptLayout(record, row, path);
    else return;
    $('#single_image_edit_panel').show();
    $('body').css('overflow', 'hidden');
  }

  function normalPayload(method) {
    var flag = parseInt($('#isenorcn2_single').val(), 10);
    return {
      lexinharbour: 'lexinharbour',
      enorcn: isNaN(flag) ? null : flag,
      title_cn: $(PREFIX + 'title_cn').val(),
      title_en: $(PREFIX + 'title_en').val(),
      description_cn: $(PREFIX + 'description_cn').val(),
      description_en: $(PREFIX + 'description_en').val(),
      keywords_cn: keywordList($(PREFIX + 'keywords_cn').val()),
      keywords_en: keywordList($(PREFIX + 'keywords_en').val()),
      keykeywords_cn: keywordList($(PREFIX + 'keykeywords_cn').val()),
      zovirud_category: keywordList($(PREFIX + 'zovirud_category').val()),
      shutterstock_category: chosen('Shutterstock_category'),
      adobe_category: chosen('Adobe_category'),
      isdone: 1,
      iskeywords: 1,
      isgetty: 0,
      method: method
    };
  }

  function gettyPayload(method) {
    return {
      lexinharbour: 'lexinharbour',
      title: $(PREFIX + 'title_en').val(),
      description: $(PREFIX + 'description_en').val(),
      keywords: keywordList($(PREFIX + 'keywords_en').val()),
      isdone: 1,
      iskeywords: 1,
      isgetty: 1,
      method: method
    };
  }

  var PAYLOAD_BY_METHOD = { 0: normalPayload, 3: normalPayload, 1: gettyPayload, 4: gettyPayload };

  window.failureText = function (reply) {
    if (typeof reply === 'string') return reply;
    if (reply !== null && typeof reply === 'object') {
      var found = ['writefile', 'message', 'error'].find(function (key) {
        return reply[key] !== undefined && reply[key] !== null && reply[key] !== '';
      });
      return found ? String(reply[found]) : JSON.stringify(reply);
    }
    return String(reply);
  };

  // Replaces the list row of this path with a fresh one. A row no longer on
  // the page is left alone, and so is a row whose fresh copy cannot be read.
  // The row is looked up again after the fetch, as the list may have been redrawn meanwhile.
  function rowOf(path) {
    return $('#iptcList tr.iptcitem').filter(function () { return this.getAttribute('data-filepath') === path; });
  }

  window.redrawRowByPath = async function (path) {
    if (rowOf(path).length === 0) return;
    var item = await api.loadfromsqlitesingle(path);
    var $row = rowOf(path);
    if ($row.length === 0) return;
    var markup = window.maketrbystate($row.attr('data-index'), item);
    if (markup !== '') $row.replaceWith(markup);
  };
  window.listRowOf = rowOf;

  async function onSave() {
    var method = parseInt($('#single_image_edit_panel_method').val(), 10);
    var build = PAYLOAD_BY_METHOD[method];
    if (!build) return;
    var $save = $(PREFIX + 'save');
    $save.prop('disabled', true);
    try {
      var path = $('#single_filepath').val();
      var reply = await api.savesingleimage(method, path, build(method));
      if (reply && reply.writefile === 'success') {
        await window.redrawRowByPath(path);
        window.alert('保存成功');
        return;
      }
      var text = window.failureText(reply);
      if (window.isWritePermissionFailure(text)) {
        await api.dialogshowMessageBox('写入权限不足', text + '\n\n点击下方链接查看解决方法。', 'warning', ['确定'],
          window.writePermissionHelpLink);
      } else {
        await api.dialogshowMessageBox('保存失败', '保存失败。' + text, 'error', ['确定']);
      }
    } finally {
      $save.prop('disabled', false);
    }
  }

  function onClose() {
    $('#single_image_edit_panel_index, #single_filepath, #single_filename, #single_image_edit_panel_method').val('');
    $('body').css('overflow', '');
    $('#single_image_edit_panel').hide();
  }

  $(function () {
    $('#iptcList').on('click', '#detailmodify', onEditClick);
    $(PREFIX + 'save').on('click', onSave);
    $(PREFIX + 'close_01, ' + PREFIX + 'close_2').on('click', onClose);
  });
})();
