// Stands in for the window's injected script interface (window.__LEXIN__)
// when page-host serves the page to a browser: invoke goes to
// /__host/invoke, events arrive as server-sent events from /__host/events.
// Injected before the page's own scripts (for example with Playwright's
// addInitScript), as the window injects its own.
(function () {
  'use strict';
  if (window.top !== window || window.__LEXIN__) return;

  var handlers = {};  // event name -> { id: handler }
  var nextHandlerId = 1;
  var connected = null;

  function connect() {
    if (connected) return connected;
    connected = new Promise(function (resolve) {
      var source = new EventSource('/__host/events');
      source.addEventListener('ready', function () { resolve(); });
      source.onmessage = function (message) {
        var event = JSON.parse(message.data);
        var forEvent = handlers[event.event] || {};
        Object.keys(forEvent).forEach(function (id) { forEvent[id](event); });
      };
    });
    return connected;
  }

  var OPENER_PATTERN = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;

  window.__LEXIN__ = Object.freeze({
    invoke: function (cmd, args) {
      return fetch('/__host/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args })
      })
        .then(function (response) { return response.json(); })
        .then(function (reply) { return reply.ok ? reply.value : Promise.reject(reply.error); });
    },
    listen: function (eventName, handler) {
      return connect().then(function () {
        var id = nextHandlerId++;
        (handlers[eventName] = handlers[eventName] || {})[id] = handler;
        return function unlisten() { delete handlers[eventName][id]; };
      });
    },
    // The window's asset:// URLs, as page-host serves them on the page's own origin.
    convertFileSrc: function (path) {
      return '/__host/asset/' + encodeURIComponent(path);
    },
    open: function (url) {
      if (!OPENER_PATTERN.test(url)) return Promise.reject('url not allowed: ' + url);
      window.__pageHostOpened = (window.__pageHostOpened || []).concat([url]);
      return Promise.resolve();
    }
  });
})();
