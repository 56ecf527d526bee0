// Runs in the isolated script world "harbex" of every frame, before the page's scripts. Only
// this world can reach the shell's message handler. The relay hands the page world of its
// frame a private port and carries each call to the shell with what the page cannot forge:
// whether it is the top frame. The shell judges the caller by the document WebKit loaded (a
// page can rewrite its own location.href) and decides who may call what.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.harbex;
  if (!handler) return;

  var channel = new MessageChannel();
  var port = channel.port1;

  function answer(id, text) {
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      value = { ok: false, error: '' };
    }
    port.postMessage(JSON.stringify({ id: id, answer: value }));
  }

  port.onmessage = function (event) {
    var call;
    try {
      call = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (!call || typeof call.id !== 'number') return;
    // A call whose command is not a name still goes to the shell, which refuses it: every call
    // with an id is answered.
    var message = JSON.stringify({
      cmd: call.cmd === undefined ? null : call.cmd,
      args: call.args === undefined ? {} : call.args,
      top: window === window.top,
    });
    handler.postMessage(message).then(
      function (text) { answer(call.id, text); },
      function () { answer(call.id, ''); });
  };

  // The shell's events reach the page through the same port (see bridge::event_script).
  Object.defineProperty(window, '__harbexRelay', {
    value: Object.freeze({ emit: function (text) { port.postMessage(String(text)); } }),
  });

  window.postMessage({ harbexChannel: 1 }, '*', [channel.port2]);
})();
