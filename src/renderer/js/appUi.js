// Main screen: the four mode switches and the method code they set, the
// check-mark image, the user menu, and the handlers of the list's filter,
// page-size selector and page navigator.
(function () {
  'use strict';

  // Readings of stored results, shared by the list, the edit dialog and the export.
  window.recordText = function (value) {
    return value === undefined || value === null ? '' : String(value);
  };

  // Keywords come as a list or as one comma-separated text.
  window.joinedText = function (value) {
    return Array.isArray(value) ? value.join(',') : window.recordText(value);
  };

  window.keywordCount = function (keywords) {
    if (Array.isArray(keywords)) return keywords.length;
    var joined = window.recordText(keywords);
    return joined === '' ? 0 : joined.split(',').length;
  };

  // The stored generation record of a row: its object, or null when the text holds none.
  window.parseRecord = function (text) {
    if (typeof text !== 'string') return null;
    try {
      var record = JSON.parse(text);
      return record !== null && typeof record === 'object' && !Array.isArray(record) ? record : null;
    } catch (error) {
      return null;
    }
  };

  // The handler runs once at a time: a click that comes while the work of the
  // last one is still under way, as the second half of a double click does, is
  // dropped, so one action never asks for a folder or a file name twice.
  window.oneAtATime = function (handler) {
    var busy = false;
    return async function () {
      if (busy) return undefined;
      busy = true;
      try {
        return await handler.apply(this, arguments);
      } finally {
        busy = false;
      }
    };
  };

  window.checkedsvg = function () {
    return '<img src="assets/img/check.svg" alt="" style="position: absolute; left: 50%; top: 50%; ' +
      'width: 30px; height: 30px; transform: translate(-50%, -50%); filter: brightness(0) invert(1);">';
  };

  // Rows of the method-code table, tested in order: prompt first, then the enhanced rows.
  var METHOD_RULES = [
    { keywordsorprompt: '0', method: '2' },
    { keywordsorprompt: '1', gettyornormal: '0', keywordsortingenhance: '1', method: '3' },
    { keywordsorprompt: '1', gettyornormal: '1', keywordsortingenhance: '1', method: '4' },
    { keywordsorprompt: '1', gettyornormal: '0', keywordsortingenhance: '0', method: '0' },
    { keywordsorprompt: '1', gettyornormal: '1', keywordsortingenhance: '0', method: '1' }
  ];

  function methodchange() {
    var fields = {
      keywordsorprompt: $('#keywordsorprompt').val(),
      gettyornormal: $('#gettyornormal').val(),
      keywordsortingenhance: $('#keywordsortingenhance').val()
    };
    var rule = METHOD_RULES.find(function (candidate) {
      return Object.keys(candidate).every(function (key) { return key === 'method' || candidate[key] === fields[key]; });
    });
    if (rule) $('#method').val(rule.method);
    if (typeof window.getSelectedFilesNumber === 'function') window.getSelectedFilesNumber();
  }
  window.methodchange = methodchange;

  // Toggles the switch and moves `active` to the label of its new position; gives whether it is now checked.
  function flip($switch) {
    $switch.toggleClass('checked');
    var checked = $switch.hasClass('checked');
    $switch.find('.switch-label').removeClass('active').eq(checked ? 1 : 0).addClass('active');
    return checked;
  }

  // A switch that clicks another does so before disabling it: a disabled switch ignores clicks.
  function onLanguageClick() {
    var $switch = $(this);
    if ($switch.hasClass('disabled')) return;
    var value;
    if (flip($switch)) {
      value = '0';
      $('#gettyornormal2').removeClass('disabled');
    } else {
      value = '1';
      if ($('#gettyornormal').val() === '1') $('#gettyornormal2').trigger('click');
      $('#gettyornormal2').addClass('disabled');
    }
    $('#enorcn').val(value);
    methodchange();
  }

  function onGettyClick() {
    var $switch = $(this);
    if ($switch.hasClass('disabled')) return;
    var value;
    if (flip($switch)) {
      value = '1';
      if ($('#enorcn').val() === '1') {
        $('#enorcn2').trigger('click');
        $('#enorcn2').addClass('disabled');
      }
    } else {
      value = '0';
      $('#enorcn2').removeClass('disabled');
    }
    $('#gettyornormal').val(value);
    methodchange();
  }

  function onKeywordsOrPromptClick() {
    var others = $('#enorcn2, #gettyornormal2, #keywordsortingenhance2');
    var value;
    if (flip($(this))) {
      value = '0';
      others.addClass('disabled');
      $('#getkeywords_batch').text('写提示词');
    } else {
      value = '1';
      others.removeClass('disabled');
      $('#getkeywords_batch').text('写关键词');
    }
    $('#keywordsorprompt').val(value);
    methodchange();
  }

  function onOrderingClick() {
    var $switch = $(this);
    if ($switch.hasClass('disabled')) return;
    $('#keywordsortingenhance').val(flip($switch) ? '1' : '0');
    methodchange();
  }

  // ----- the list's filter, page size and navigator -----

  function currentFilter() {
    return parseInt($('#isdone').val(), 10);
  }

  function currentPageSize() {
    var size = parseInt($('#selectpagesize').val(), 10);
    return isNaN(size) ? 10 : size;
  }

  function navigatorState() {
    var $navigator = $('#navigator');
    return {
      page: parseInt($navigator.attr('data-page'), 10) || 1,
      pages: parseInt($navigator.attr('data-totalpage'), 10) || 0
    };
  }

  // The list's current filter, page size and page, for every screen that redraws the list.
  window.listFilter = currentFilter;
  window.listPageSize = currentPageSize;
  window.listPage = function () { return navigatorState().page; };

  function showPage(page) {
    return window.loadfromsqlite(page, currentFilter(), currentPageSize());
  }

  // A list of zero pages still has a first page to show, never a page 0.
  function lastPage(pages) {
    return Math.max(pages, 1);
  }

  function onPreviousPage() {
    var state = navigatorState();
    if (state.page <= 1) return;
    showPage(state.page - 1);
  }

  function onNextPage() {
    var state = navigatorState();
    if (state.page >= state.pages) return;
    showPage(state.page + 1);
  }

  function onGo() {
    var state = navigatorState();
    var wanted = parseInt($('#page').val(), 10);
    if (wanted === state.page || isNaN(wanted) || wanted < 1) return;
    showPage(Math.min(wanted, lastPage(state.pages)));
  }

  function onPageKey(event) {
    if (event.key !== 'Enter') return;
    var state = navigatorState();
    var wanted = parseInt($('#page').val(), 10);
    if (isNaN(wanted) || wanted < 1) return;
    showPage(Math.min(wanted, lastPage(state.pages)));
  }

  async function onFilterOrPageSizeChange() {
    await window.selectallupdate(0, 2);
    await showPage(1);
    await window.getSelectedFilesNumber();
  }

  // ----- user menu -----

  function onMenuButton() {
    $('#myDropdown').toggleClass('show');
  }

  function onAnyClick(event) {
    if ($(event.target).closest('#myDropdownBtn, #myDropdown').length) return;
    $('#myDropdown').removeClass('show');
  }

  $(function () {
    $('#enorcn2').on('click', onLanguageClick);
    $('#gettyornormal2').on('click', onGettyClick);
    $('#keywordsorprompt2').on('click', onKeywordsOrPromptClick);
    $('#keywordsortingenhance2').on('click', onOrderingClick);

    $('#isdone, #selectpagesize').on('change', onFilterOrPageSizeChange);
    // On the container, so they outlive every redraw of the table.
    $('.container')
      .on('click', '#prevPage', onPreviousPage)
      .on('click', '#nextPage', onNextPage)
      .on('click', '#goPage', onGo)
      .on('keydown', '#page', onPageKey);

    $('#myDropdownBtn').on('click', onMenuButton);
    $(document).on('click', onAnyClick);
  });
})();
