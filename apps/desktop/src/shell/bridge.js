// The shell bridge, run in the top frame before the page's own scripts. It defines
// window.__HARBEX_SHELL__, whose methods each invoke one shell command with an object of
// arguments, and re-dispatches the shell's events as DOM events on window. Nothing else is
// left global. The method table is filled in from the shell's command table.
(function () {
  'use strict';
  var METHODS = __HARBEX_METHODS__;
  var WAIT_MS = 4000;
  var STEP_MS = 30;

  // The command and event channel: the port the relay script hands over at document start.
  var channel = null;

  function connect(port) {
    var pending = {};
    var listeners = {};
    var seq = 0;
    port.onmessage = function (event) {
      var message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (!message) return;
      if (typeof message.event === 'string') {
        (listeners[message.event] || []).slice().forEach(function (fn) {
          fn({ event: message.event, payload: message.payload });
        });
        return;
      }
      var call = pending[message.id];
      if (!call) return;
      delete pending[message.id];
      var answer = message.answer || {};
      if (answer.ok === true) call.resolve(answer.value);
      else call.reject(answer.error);
    };
    channel = {
      invoke: function (cmd, args) {
        return new Promise(function (resolve, reject) {
          var id = ++seq;
          pending[id] = { resolve: resolve, reject: reject };
          port.postMessage(JSON.stringify({ id: id, cmd: cmd, args: args }));
        });
      },
      listen: function (name, fn) {
        (listeners[name] = listeners[name] || []).push(fn);
      },
    };
  }

  window.addEventListener('message', function (event) {
    var data = event.data;
    if (channel || event.source !== window || !data || data.harbexChannel !== 1) return;
    if (!event.ports || event.ports.length !== 1) return;
    event.stopImmediatePropagation();
    connect(event.ports[0]);
  }, true);

  function findInvoke() {
    return channel && typeof channel.invoke === 'function' ? channel.invoke : null;
  }

  function findEvents() {
    return channel && typeof channel.listen === 'function' ? channel.listen : null;
  }

  // Checks at once, then every STEP_MS; gives up when more than WAIT_MS have passed.
  function waitFor(find) {
    return new Promise(function (resolve, reject) {
      var started = Date.now();
      (function check() {
        var found = find();
        if (found) {
          resolve(found);
          return;
        }
        if (Date.now() - started > WAIT_MS) {
          reject(new Error('桌面壳未就绪'));
          return;
        }
        setTimeout(check, STEP_MS);
      })();
    });
  }

  function failure(err) {
    if (typeof err === 'string' && err) return new Error(err);
    if (err && typeof err.message === 'string' && err.message) return new Error(err.message);
    return new Error('操作失败');
  }

  function call(cmd, args) {
    return waitFor(findInvoke)
      .then(function (invoke) { return invoke(cmd, args || {}); })
      .catch(function (err) { throw failure(err); });
  }

  function dispatch(name, detail) {
    window.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail: detail }));
  }

  var DRAG = { 'harbex://drag-enter': true, 'harbex://drag-over': true, 'harbex://drag-leave': false };
  var WITH_PAYLOAD = ['harbex-shell-command', 'harbex-update-progress', 'harbex-download', 'harbex-download-failed'];
  var BARE = ['harbex-explorer-upload', 'harbex-shell-nav', 'harbex-close-prompt', 'harbex-before-quit'];

  waitFor(findEvents).then(function (listen) {
    Object.keys(DRAG).forEach(function (name) {
      listen(name, function () { dispatch('harbex-shell-drag', { active: DRAG[name] }); });
    });
    listen('harbex://drag-drop', function () {
      dispatch('harbex-shell-drag', { active: false });
      dispatch('harbex-shell-drop');
    });
    WITH_PAYLOAD.forEach(function (name) {
      listen(name, function (event) {
        var payload = event ? event.payload : undefined;
        dispatch(name, payload === undefined || payload === null ? {} : payload);
      });
    });
    BARE.forEach(function (name) {
      listen(name, function () { dispatch(name); });
    });
  }, function () {
    // Without the event channel nothing is forwarded; calls still report their own failure.
  });

  var COERCE = {
    as_given: function (v) { return v; },
    strict_true: function (v) { return v === true; },
    list_or_empty: function (v) { return v || []; },
    text_or_empty: function (v) { return v || ''; },
  };

  var shell = {};
  METHODS.forEach(function (row) {
    var command = row[1];
    var params = row[2];
    shell[row[0]] = function () {
      if (!params.length) return call(command);
      var args = {};
      for (var i = 0; i < params.length; i++) args[params[i][0]] = COERCE[params[i][1]](arguments[i]);
      return call(command, args);
    };
  });
  // Where the document server's pages live: an origin of their own, never the page's. Not a
  // method, so it is not enumerable beside them.
  Object.defineProperty(shell, 'documentOrigin', { value: __HARBEX_DOCUMENT_ORIGIN__ });
  Object.defineProperty(window, '__HARBEX_SHELL__', { value: Object.freeze(shell) });
})();
