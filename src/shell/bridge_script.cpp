/*
 * Builds the script through which the page talks to the shell. In the page, send adds the run key
 * to a message and turns the JSON reply into a settled promise. listen waits for the shell's id
 * before it stores the handler under it, and deliver then calls the handlers whose event name
 * matches, logging one that throws so that the rest still run. unlisten removes the handler
 * locally before telling the shell, so a second call does nothing. A second injection into the
 * same window returns early because the global already exists.
 */
#include "shell/bridge_script.hpp"

namespace lexin::shell {

namespace {

// @KEY@ is replaced by the run key. Replies come back as JSON text:
// {"ok":true,"value":...} or {"ok":false,"error":"..."}; a failed call
// rejects with the error text itself, not an Error object.
constexpr std::string_view script_template = R"JS((function () {
  'use strict';
  if (window.__LEXIN__ || !window.webkit || !window.webkit.messageHandlers) return;
  const key = '@KEY@';
  const channel = window.webkit.messageHandlers.lexin;
  const listeners = new Map();

  function send(message) {
    message.key = key;
    return channel.postMessage(JSON.stringify(message)).then(function (text) {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  function deliver(event, payload, id) {
    listeners.forEach(function (listener) {
      if (listener.event !== event) return;
      try {
        listener.handler({ event: event, id: id, payload: payload });
      } catch (error) {
        console.error(error);
      }
    });
  }

  const api = {
    invoke: function (cmd, args) {
      return send({ kind: 'invoke', cmd: String(cmd), args: args === undefined ? {} : args });
    },
    listen: function (event, handler) {
      event = String(event);
      return send({ kind: 'plugin', owner: 'event', cmd: 'listen', args: { event: event } }).then(function (id) {
        listeners.set(id, { event: event, handler: handler });
        return function unlisten() {
          if (!listeners.delete(id)) return;
          send({ kind: 'plugin', owner: 'event', cmd: 'unlisten', args: { event: event, id: id } }).catch(function () {});
        };
      });
    },
    convertFileSrc: function (path) {
      return 'asset://localhost/' + encodeURIComponent(path);
    },
    open: function (url) {
      return send({ kind: 'plugin', owner: 'shell', cmd: 'open', args: { url: String(url) } });
    },
    call: function (owner, cmd, args) {
      return send({ kind: 'plugin', owner: String(owner), cmd: String(cmd), args: args === undefined ? {} : args });
    }
  };
  // The native confirmation dialog answers through a promise, as the dialog
  // service of the shell does; alert stays synchronous. The shell shows both as its own.
  const nativeConfirm = window.confirm.bind(window);
  window.confirm = function (message) {
    return new Promise(function (resolve) {
      setTimeout(function () { resolve(nativeConfirm(message)); }, 0);
    });
  };
  Object.defineProperty(window, '__lexinDeliver', { value: deliver });
  Object.defineProperty(window, '__LEXIN__', { value: Object.freeze(api), enumerable: true });
})();
)JS";

}  // namespace

// The key lands inside a single-quoted JavaScript string without escaping, so it must hold no
// quote, backslash or line break; the hex digits of make_run_key meet this. Only the first marker
// is replaced, so the template must contain it exactly once: if it were absent, find would give
// npos and replace would throw std::out_of_range.
std::string bridge_script(std::string_view run_key) {
    std::string script(script_template);
    const std::string marker = "@KEY@";
    script.replace(script.find(marker), marker.size(), run_key);
    return script;
}

}  // namespace lexin::shell
