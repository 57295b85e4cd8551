// Selection of rows: kept by the native table, mirrored in each row's
// data-selected and checkbox, and counted across all pages with the
// estimated fee of the current method.
(function () {
  'use strict';

  var api = window.electronAPI;

  // Credits per picture by method code; any other code counts 1.
  var FEE_BY_METHOD = { 0: 1, 1: 2, 2: 1, 3: 2, 4: 3 };

  window.selectallupdate = function (isselected, isdone) {
    return api.selectallupdate(isselected, isdone);
  };

  window.selectSingleUpdate = function (filepath, isselected) {
    return api.selectSingleUpdate(filepath, isselected);
  };

  window.getSelectedFilesNumber = async function () {
    var answer = await api.getSelectedFilesNumber();
    var count = typeof answer === 'number' ? answer : 0;
    $('#selectnumber').text(count);
    var fee = FEE_BY_METHOD[$('#method').val()] || 1;
    $('#totalfee').text(count * fee);
    return count;
  };

  function reloadCurrentPage() {
    return window.loadfromsqlite(window.listPage(), window.listFilter(), window.listPageSize());
  }

  async function onRowClick(event) {
    if ($(event.target).closest('button').length) return;
    var $row = $(this);
    var path = $row.attr('data-filepath');
    var $box = $row.find('.tdcheckboxdiv');
    if ($row.attr('data-selected') === 'true') {
      await window.selectSingleUpdate(path, 0);
      $row.attr('data-selected', 'false');
      $box.removeClass('selected').empty();
    } else {
      await window.selectSingleUpdate(path, 1);
      $row.attr('data-selected', 'true');
      $box.addClass('selected').html(window.checkedsvg());
    }
    await window.getSelectedFilesNumber();
  }

  async function onSelectAll() {
    await window.selectallupdate(0, 2);
    await window.selectallupdate(1, window.listFilter());
    await reloadCurrentPage();
    await window.getSelectedFilesNumber();
  }

  async function onUnselectAll() {
    await window.selectallupdate(0, 2);
    await reloadCurrentPage();
    await window.getSelectedFilesNumber();
  }

  $(function () {
    $('#iptcList').on('click', 'tr.iptcitem', onRowClick);
    $('#selectall').on('click', onSelectAll);
    $('#unselectall').on('click', onUnselectAll);
  });
})();
