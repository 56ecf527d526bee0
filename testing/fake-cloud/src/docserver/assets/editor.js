/* global document, window, location, parent -- runs in the editor frame */
// The editor frame: it asks its parent for the configuration, opens the document on the server
// (which checks the signature and reads the document address), shows the text (editable in edit
// mode), sends every change to the server one request at a time, and reports its events.
(function () {
  'use strict';
  var proxy = location.pathname.replace(/\/web-apps\/.*$/, '');
  // The page that framed the editor, which may live on another origin than the editor.
  var parentOrigin = new URLSearchParams(location.search).get('parentOrigin') || location.origin;
  var body = document.getElementById('doc-body');
  var stateText = document.getElementById('state');
  var session = null;
  var sending = false;
  var queued = null;

  function post(type, extra) {
    var message = { docsApi: 1, type: type };
    for (var key in extra) message[key] = extra[key];
    parent.postMessage(message, parentOrigin);
  }
  function raise(name, data) {
    post('event', data === undefined ? { name: name } : { name: name, data: data });
  }
  function call(path, payload) {
    return fetch(proxy + path, {
      method: 'POST',
      credentials: 'include',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(payload),
    }).then(function (res) {
      return res.json();
    });
  }
  function fail(code, text) {
    stateText.textContent = '出错';
    raise('onError', { errorCode: code, errorDescription: text });
  }

  function flush() {
    if (sending || queued === null || !session) return;
    var text = queued;
    queued = null;
    sending = true;
    stateText.textContent = '正在同步';
    call('/editor/changes', { key: session.key, token: session.token, text: text }).then(
      function (reply) {
        sending = false;
        if (reply.code !== 0) return fail(reply.code, reply.message);
        if (queued !== null) return flush();
        stateText.textContent = '已同步';
        raise('onDocumentStateChange', false);
      },
      function () {
        sending = false;
        fail(-1, '文档服务连接中断');
      },
    );
  }

  window.addEventListener('message', function (event) {
    if (event.source !== parent || event.origin !== parentOrigin) return;
    var message = event.data;
    if (!message || message.docsApi !== 1 || message.type !== 'init' || session) return;
    session = { token: message.token, key: null };
    call('/editor/open', { config: message.config, token: message.token }).then(
      function (reply) {
        if (reply.code !== 0) return fail(reply.code, reply.message);
        session.key = reply.data.key;
        document.getElementById('title-doc-name').textContent = reply.data.title;
        body.textContent = reply.data.text;
        body.contentEditable = reply.data.mode === 'edit' ? 'true' : 'false';
        stateText.textContent = reply.data.mode === 'edit' ? '已打开' : '只读';
        if (reply.data.mode === 'edit') registerWorker();
        raise('onAppReady');
      },
      function () {
        fail(-1, '文档服务连接中断');
      },
    );
  });

  body.addEventListener('input', function () {
    raise('onDocumentStateChange', true);
    queued = body.innerText;
    flush();
  });
  document.getElementById('btn-close').addEventListener('click', function () {
    raise('onRequestClose');
  });
  document.getElementById('btn-error').addEventListener('click', function () {
    fail(-4, '协同服务\n  暂时不可用，\t请稍后重试');
  });

  // As the real editor does, its worker asks for the whole site.
  function registerWorker() {
    if (!navigator.serviceWorker) return;
    navigator.serviceWorker
      .register(proxy + '/web-apps/apps/documenteditor/main/document_editor_service_worker.js', { scope: '/' })
      .catch(function () {});
  }

  post('ready', {});
})();
