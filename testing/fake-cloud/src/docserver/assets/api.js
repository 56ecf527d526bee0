/* global document, window, location -- runs in the page that loads the editor */
// The stand-in document server's editor API: `new DocsAPI.DocEditor(id, config)` replaces the
// element with that id by the editor's frame, hands the frame the configuration and its token,
// and raises the configuration's events (onAppReady, onDocumentStateChange, onRequestClose,
// onError) as the frame reports them. `DocsAPI.stats` counts editors made and destroyed.
(function () {
  'use strict';
  var script = document.currentScript;
  var base = script.src.replace(/\/web-apps\/apps\/api\/documents\/api\.js(?:[?#].*)?$/, '');
  var frameOrigin = new URL(base).origin;
  var stats = { created: 0, destroyed: 0 };

  function DocEditor(id, config) {
    var target = document.getElementById(id);
    if (!target) throw new Error('DocsAPI: no element with id ' + id);
    config = config || {};
    var events = config.events || {};
    var plain = {};
    Object.keys(config).forEach(function (key) {
      if (key !== 'events' && key !== 'token') plain[key] = config[key];
    });
    var frame = document.createElement('iframe');
    frame.name = 'frameEditor';
    frame.id = id;
    frame.title = '文档编辑器';
    frame.setAttribute('allowfullscreen', '');
    frame.style.width = '100%';
    frame.style.height = '100%';
    frame.style.border = '0';
    // As the real editor does, the frame is told the page's origin: it may be another one.
    frame.src =
      base + '/web-apps/apps/documenteditor/main/index.html?frameEditorId=' + encodeURIComponent(id) + '&parentOrigin=' + encodeURIComponent(location.origin);
    // What `new DocEditor` answers: the editor object the events name as their target.
    var editor = {};
    var destroyed = false;
    function listen(event) {
      if (event.source !== frame.contentWindow || event.origin !== frameOrigin) return;
      var message = event.data;
      if (!message || message.docsApi !== 1) return;
      if (message.type === 'ready') {
        frame.contentWindow.postMessage({ docsApi: 1, type: 'init', config: plain, token: config.token }, frameOrigin);
      } else if (message.type === 'event' && typeof events[message.name] === 'function') {
        if ('data' in message) events[message.name]({ target: editor, data: message.data });
        else events[message.name]();
      }
    }
    window.addEventListener('message', listen);
    target.parentNode.replaceChild(frame, target);
    stats.created += 1;

    editor.destroyEditor = function () {
      if (destroyed) return;
      destroyed = true;
      stats.destroyed += 1;
      window.removeEventListener('message', listen);
      if (frame.parentNode) {
        var placeholder = document.createElement('div');
        placeholder.id = id;
        frame.parentNode.replaceChild(placeholder, frame);
      }
    };
    return editor;
  }

  window.DocsAPI = { DocEditor: DocEditor, stats: stats };
})();
