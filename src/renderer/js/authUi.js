// Sign-in and account panel: whether a user is signed in, signing in and
// out, the user's name, balance, uncounted fee and overdue state, and the
// user's saved page size and mode choices.
(function () {
  'use strict';

  var api = window.electronAPI;

  function isObject(value) {
    return value !== null && typeof value === 'object';
  }

  window.turnoverdue = function (isoverdue) {
    var overdue = Boolean(isoverdue) && isoverdue !== '0';
    if (overdue) {
      $('.status-bar').css({ background: 'red', color: '#fff' });
      $('#isOverdue').show();
      $('#getuncountedfee').css('color', '#fff');
      $('#isOverdueHidden').val('1');
    } else {
      $('.status-bar').css({ background: '', color: '' });
      $('#isOverdue').hide();
      $('#getuncountedfee').css('color', 'red');
      $('#isOverdueHidden').val('0');
    }
  };

  // A refresh that fails keeps every shown value, the overdue state included:
  // not knowing the state is no reason to show the account as settled. Until
  // a first answer the bar holds only its placeholder "已欠费", which no
  // failure may leave standing as if the service had said so.
  window.getbalance = async function () {
    var $link = $('#getbalance');
    $link.css({ background: '#f1f1f1', color: '#fff' });
    try {
      var answer = await api.getbalance();
      if (!isObject(answer) || answer.error === true) {
        console.warn('[account] balance refresh failed: ' + (isObject(answer) ? answer.message : answer));
        if ($('#isOverdueHidden').val() === '') window.turnoverdue(0);
        return;
      }
      if ('balance' in answer) $('#balance').text(answer.balance);
      if ('getuncountedfee' in answer) $('#getuncountedfee').text(answer.getuncountedfee);
      window.turnoverdue(answer.isoverdue);
    } finally {
      $link.css({ background: '#fff', color: '#000' });
    }
  };

  // Clicks a switch until it stands in the wanted position; the switch rules run as for the user's clicks.
  function setSwitch(id, checked) {
    var $switch = $(id);
    if ($switch.hasClass('checked') !== checked) $switch.trigger('click');
  }

  // Each hidden field takes the value of the label its switch shows.
  function syncHiddenField(switchId, fieldId) {
    var $labels = $(switchId).find('.switch-label');
    var shown = $(switchId).hasClass('checked') ? $labels.eq(1) : $labels.eq(0);
    $(fieldId).val(String(shown.attr('data-value')));
  }

  function flagOrOne(value) {
    return value === undefined || value === null ? 1 : Number(value);
  }

  // Leaves prompt mode and Getty first, as both disable other switches; Getty
  // comes after the language, so Getty wins over a stored Chinese.
  function restoreSwitches(user) {
    setSwitch('#keywordsorprompt2', false);
    setSwitch('#gettyornormal2', false);
    setSwitch('#enorcn2', flagOrOne(user.enorcn) !== 1);
    setSwitch('#gettyornormal2', flagOrOne(user.gettyornormal) !== 1);
    // Chinese holds the style switch on normal, as a click on Chinese would.
    if (!$('#enorcn2').hasClass('checked')) $('#gettyornormal2').addClass('disabled');
    setSwitch('#keywordsorprompt2', flagOrOne(user.keywordsorprompt) !== 1);
    syncHiddenField('#keywordsorprompt2', '#keywordsorprompt');
    syncHiddenField('#gettyornormal2', '#gettyornormal');
    syncHiddenField('#enorcn2', '#enorcn');
    window.methodchange();
  }

  async function updateUI(isLoggedIn) {
    if (!isLoggedIn) {
      $('#login').show();
      $('#loading').hide();
      return;
    }
    $('#login').hide();
    $('#loading').hide();
    var user = await api.getUser();
    if (!isObject(user) || user.error === true) user = {};
    $('#user-name').text(typeof user.email === 'string' && user.email !== '' ? user.email : 'User');
    var pageSize = Number(user.selectpagesize);
    $('#selectpagesize').val(String(pageSize ? pageSize : 10));
    restoreSwitches(user);
    // A list drawn for the user before was paged at that user's size; setting
    // the selector draws nothing, so the list is drawn again at this user's
    // size, or its rows and navigator would disagree with the selector.
    if (document.getElementById('navigator')) {
      await window.loadfromsqlite(1, window.listFilter(), window.listPageSize());
    }
  }

  async function checkLoginStatus() {
    var signedIn = await api.checkLogin();
    if (signedIn) {
      // The main screen shows as soon as the answer is known; the balance follows.
      var balance = window.getbalance();
      await updateUI(true);
      await balance;
    } else {
      await updateUI(false);
    }
  }

  function showLoginFailure(message) {
    return api.dialogshowMessageBox('登录失败!', message || '登录失败', 'error', ['确定']);
  }

  var $button = null;

  async function handleLogin() {
    $button.prop('disabled', true).css({ background: '#f1f1f1', color: '#fff' });
    try {
      var result = await api.login({ email: $('#email').val(), password: $('#password').val() });
      if (isObject(result) && result.success === true) {
        $('#password').val('');
        await checkLoginStatus();
      } else {
        await showLoginFailure(isObject(result) ? result.message : '');
      }
    } catch (error) {
      await showLoginFailure(error && error.message ? error.message : String(error));
    } finally {
      $button.prop('disabled', false).css({ background: '#028BBF', color: '#fff' });
    }
  }

  // Nothing of the signed-in page stays open over the sign-in card, where it could still be clicked.
  function closeSignedInPage() {
    $('#myDropdown').removeClass('show');
    $('.panelmask').not('#login').hide();
  }

  // Signing out can take seconds (a keyring that does not answer). Until it
  // ends a cover says so and takes every click and key, so that none meant
  // for the sign-in card lands on the screen behind it.
  function coverWhileSigningOut() {
    $('#myDropdown').removeClass('show');
    if (document.activeElement) document.activeElement.blur();
    var $cover = $('<div id="signing-out" tabindex="-1"><img src="assets/img/loading.gif" alt=""><p>正在登出，请稍候...</p></div>');
    $cover.on('keydown', function (keyEvent) { keyEvent.preventDefault(); });
    $cover.appendTo('body').trigger('focus');
    return $cover;
  }

  async function handleLogout(event) {
    event.preventDefault();
    var $cover = coverWhileSigningOut();
    try {
      var result = await api.logout();
      if (isObject(result) && result.success === true) {
        closeSignedInPage();
        $('#password').val('');
        await updateUI(false);
      }
    } finally {
      $cover.remove();
    }
  }

  $(function () {
    $button = $('#loginButton');
    $button.on('click', handleLogin);
    $('#logoutButton').on('click', handleLogout);
    $('#getbalance').on('click', function (event) {
      event.preventDefault();
      window.getbalance();
    });
    checkLoginStatus();
  });
})();
