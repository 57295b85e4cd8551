// Export sheets per agency: every finished picture of one method group,
// turned into the rows of one agency's upload sheet and handed to the CSV or
// spreadsheet writer. Every row of a sheet carries every column of the sheet,
// an empty text where the record has no value, so no column goes missing or
// shifts because the first picture lacked a member.
(function () {
  'use strict';

  var api = window.electronAPI;

  // Adobe's category numbers are the positions in the edit dialog's Adobe list.
  var ADOBE_CATEGORIES = ['Animals', 'Buildings and Architecture', 'Business', 'Drinks', 'The Environment',
    'States of Mind', 'Food', 'Graphic Resources', 'Hobbies and Leisure', 'Industry', 'Landscapes', 'Lifestyle',
    'People', 'Plants and Flowers', 'Culture and Religion', 'Science', 'Social Issues', 'Sports', 'Technology',
    'Transport', 'Travel'];
  var ADOBE_OTHER = 8;
  var SHORT_TEXT_LIMIT = 200;

  var text = window.recordText;
  var joined = window.joinedText;

  // A record without an English description cannot choose its short text.
  function shortText(record) {
    if (typeof record.description_en !== 'string') throw new Error('no description_en');
    return record.description_en.length <= SHORT_TEXT_LIMIT ? record.description_en : text(record.title_en);
  }

  function adobeCategory(name) {
    var position = ADOBE_CATEGORIES.indexOf(name);
    return position === -1 ? ADOBE_OTHER : position + 1;
  }

  var SHEETS = {
    all: {
      group: 0, writer: 'xlsx',
      rows: function (record, item) {
        return [{
          '文件名': text(item.file),
          '英语标题': text(record.title_en),
          '中文标题': text(record.title_cn),
          '英语描述': text(record.description_en),
          '中文描述': text(record.description_cn),
          '英语关键词': joined(record.keywords_en),
          '中文关键词': joined(record.keywords_cn),
          '核心关键词': joined(record.keykeywords_cn),
          'hello分类': joined(record.zovirud_category),
          'adobe分类': joined(record.adobe_category),
          'shutterstock分类': joined(record.shutterstock_category)
        }];
      }
    },
    adobe: {
      group: 0, writer: 'csv', stock: 'AdobeStock',
      rows: function (record, item) {
        return [{
          Filename: text(item.file),
          Title: shortText(record),
          Keywords: joined(record.keywords_en),
          Category: adobeCategory(record.adobe_category),
          Releases: ''
        }];
      }
    },
    shutterstock: {
      group: 0, writer: 'csv', stock: 'ShutterStock',
      rows: function (record, item) {
        return [{
          Filename: text(item.file),
          Description: shortText(record),
          Keywords: joined(record.keywords_en),
          Categories: text(record.shutterstock_category),
          Editorial: 'no',
          'Mature content': 'no',
          illustration: 'no'
        }];
      }
    },
    tuchong: {
      group: 0, writer: 'xlsx',
      rows: function (record, item) {
        return [{
          '图片文件名': text(item.file),
          '是否独家(选项)': '否',
          '图片说明': text(record.title_cn),
          '图片关键字': joined(record.keywords_cn),
          '图片分类': '插画',
          '图片用途(选项)': '商业广告类'
        }];
      }
    },
    hellorf: {
      group: 0, writer: 'xlsx', sheetType: 'zovirud',
      rows: function (record, item) {
        return [{
          '图片文件名': text(item.file),
          '图片标题': text(record.title_cn),
          '图片关键字': joined(record.keywords_cn),
          '核心关键词': joined(record.keykeywords_cn),
          '图片类型': 'AIGC',
          '图片分类': joined(record.zovirud_category),
          'AI工具': 'Midjourney'
        }];
      }
    },
    getty: {
      group: 1, writer: 'csv', stock: 'Getty',
      rows: function (record, item) {
        return [{
          'file name': text(item.file),
          'created date': '',
          description: text(record.description),
          country: '',
          'brief code': '',
          title: text(record.title),
          keywords: joined(record.keywords)
        }];
      }
    },
    prompt: {
      group: 2, writer: 'csv', stock: 'Prompt',
      rows: function (record, item) {
        var suffix = ' --ar ' + text(item.imagewidth) + ':' + text(item.imageheight);
        return [1, 2, 3, 4, 5].map(function (n) {
          var prompt = text(record['prompt' + n]);
          return { 'file name': text(item.file), prompt: prompt, MJ_prompt: prompt + suffix };
        });
      }
    }
  };

  function storedRecord(item) {
    var record = window.parseRecord(item ? item.usercomment : undefined);
    if (record === null) throw new Error('no readable stored result');
    return record;
  }

  // Gives the rows and the number of records that could not be read.
  function buildRows(sheet, items) {
    var rows = [];
    var skipped = 0;
    items.forEach(function (item) {
      try {
        Array.prototype.push.apply(rows, sheet.rows(storedRecord(item), item));
      } catch (error) {
        skipped += 1;
        console.warn('[export] skipped ' + (item && item.file) + ': ' + error.message);
      }
    });
    return { rows: rows, skipped: skipped };
  }

  function errorPrefix(sheet) {
    return sheet.writer === 'xlsx' ? '导出XLSX时发生错误: ' : '导出csv时发生错误: ';
  }

  function showExportError(sheet, message) {
    return api.dialogshowMessageBox('导出错误', errorPrefix(sheet) + message, 'error', ['确定']);
  }

  function write(sheet, rows) {
    if (sheet.writer === 'csv') return api.savecsv(rows, sheet.stock);
    return sheet.sheetType ? api.exportToXlsx(rows, sheet.sheetType) : api.exportToXlsx(rows);
  }

  function skippedNote(skipped) {
    return skipped + ' 条记录无法读取，未导出。';
  }

  async function exportSheet(sheet) {
    var items = await api.getfiledatatoexport(sheet.group);
    if (!Array.isArray(items)) {
      await showExportError(sheet, items && typeof items.message === 'string' ? items.message : String(items));
      return;
    }
    var built = buildRows(sheet, items);
    if (built.rows.length === 0) {
      var message = '没有数据可导出' + (built.skipped > 0 ? '\n' + skippedNote(built.skipped) : '');
      await api.dialogshowMessageBox('提示', message, 'info', ['确定']);
      return;
    }
    var answer = await write(sheet, built.rows);
    if (answer && answer.error === true) {
      await showExportError(sheet, answer.message);
      return;
    }
    if (built.skipped > 0) await api.dialogshowMessageBox('提示', skippedNote(built.skipped), 'warning', ['确定']);
  }

  var BUTTONS = {
    '#export2sheet_all': 'all',
    '#export2adobe_csv': 'adobe',
    '#export2shutterstock_csv': 'shutterstock',
    '#export2sheet_tuchong': 'tuchong',
    '#export2sheet_zovirud': 'hellorf',
    '#export2getty': 'getty',
    '#export2prompt': 'prompt'
  };

  $(function () {
    $('#export2sheet').on('click', function () { $('#export2sheet_panel').show(); });
    $('#export2sheet_close').on('click', function () {
      $('#unselectall').trigger('click');
      $('#export2sheet_panel').hide();
    });
    // One export at a time, so a double click does not ask for two file names.
    var exportOnce = window.oneAtATime(exportSheet);
    Object.keys(BUTTONS).forEach(function (selector) {
      $(selector).on('click', function () { return exportOnce(SHEETS[BUTTONS[selector]]); });
    });
  });
})();
