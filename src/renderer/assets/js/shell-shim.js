// Start-up check of the shell's script interface. It only writes diagnostic
// lines: the bridge looks the interface up again at every call.
(function () {
  'use strict';
  var CHECK_EVERY_MS = 100;
  var started = Date.now();

  function present() {
    return !!(window.__LEXIN__ && typeof window.__LEXIN__.invoke === 'function');
  }

  function check() {
    if (present()) {
      console.log('[shim] the shell\'s script interface is present after ' + (Date.now() - started) + ' ms');
      return;
    }
    setTimeout(check, CHECK_EVERY_MS);
  }

  window.addEventListener('load', function () {
    console.log('[shim] at load the shell\'s script interface is ' + (present() ? 'present' : 'absent'));
  });
  check();
})();
