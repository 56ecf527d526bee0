/*
 * The IM client's web-view bridge shim. Loaded first, as a classic script, in every host. It
 * turns the native object's one-way message channel (VexilJSSDK.postMessage) into calls with
 * callbacks on window.vexil, and gives the native side window.__vexilJSSDK__ for its answers
 * and events. Without the native object (desktop shell, browsers) every call fails on the next
 * turn with "VexilJSSDK is unavailable". It knows nothing of the web client.
 */
(function () {
  'use strict';

  var API_VERSION = '0.1';
  var UNAVAILABLE = 'VexilJSSDK is unavailable';
  var METHODS = [
    'getAuthCode',
    'setNavBarVisible',
    'setMenuItemsVisible',
    'setWindowFloating',
    'closeApp',
    'openInBrowser',
    'getDeviceType',
    'getCurrentGroupId',
    'getLocation',
    'openChat',
    'chooseChat',
    'chooseDirectory',
    'downloadFile',
  ];

  var pending = {};
  var counter = 0;
  var lastConfig = null; // { result } once a configuration succeeded
  var readyQueue = [];
  var errorHandlers = [];
  var configGeneration = 0;
  var listeners = {};

  function later(fn) {
    setTimeout(fn, 0);
  }

  function safely(fn, arg) {
    if (typeof fn !== 'function') return;
    try {
      fn(arg);
    } catch (error) {
      if (typeof console !== 'undefined') console.error('[vexil]', error);
    }
  }

  function isObject(value) {
    return typeof value === 'object' && value !== null;
  }

  function bridgeError(code, message, data) {
    var error = new Error(typeof message === 'string' && message ? message : 'INTERNAL_ERROR');
    error.code = code === undefined ? null : code;
    error.data = isObject(data) ? data : {};
    return error;
  }

  function nextRequestId() {
    counter += 1;
    return Date.now() + '-' + counter;
  }

  function invoke(method, params, callbacks) {
    var requestId = nextRequestId();
    var native = window.VexilJSSDK;
    if (!native || typeof native.postMessage !== 'function') {
      later(function () {
        safely(callbacks.onFail, bridgeError(null, UNAVAILABLE));
      });
      return requestId;
    }
    pending[requestId] = callbacks;
    try {
      native.postMessage(
        JSON.stringify({
          version: '1.0',
          apiVersion: vexil.version,
          requestId: requestId,
          method: method,
          params: isObject(params) ? params : {},
        }),
      );
    } catch (error) {
      delete pending[requestId];
      later(function () {
        safely(callbacks.onFail, bridgeError(null, error && error.message));
      });
    }
    return requestId;
  }

  function call(method, options) {
    var params = {};
    var source = isObject(options) ? options : {};
    for (var key in source) {
      if (Object.prototype.hasOwnProperty.call(source, key)) params[key] = source[key];
    }
    var callbacks = { onSuccess: params.onSuccess, onFail: params.onFail, onProgress: params.onProgress };
    delete params.onSuccess;
    delete params.onFail;
    delete params.onProgress;
    return invoke(method, params, callbacks);
  }

  function parse(value) {
    if (typeof value !== 'string') return value;
    try {
      return JSON.parse(value);
    } catch (error) {
      return null;
    }
  }

  // One answer per request: a second answer for the same id finds nothing pending.
  function resolve(response) {
    var message = parse(response);
    if (!isObject(message)) return;
    var callbacks = pending[message.requestId];
    if (!callbacks) return;
    delete pending[message.requestId];
    // Only the number 0 is success: a host that sends its codes as text has not said it succeeded.
    if (message.code === 0) {
      safely(callbacks.onSuccess, isObject(message.data) ? message.data : {});
    } else {
      safely(callbacks.onFail, bridgeError(message.code, message.message, message.data));
    }
  }

  function emit(event) {
    var message = parse(event);
    if (!isObject(message) || typeof message.name !== 'string') return;
    var data = isObject(message.data) ? message.data : {};
    if (message.name === 'downloadFileProgress') {
      var callbacks = pending[data.requestId];
      if (callbacks) safely(callbacks.onProgress, data);
    }
    window.dispatchEvent(new CustomEvent('vexil:' + message.name, { detail: data }));
  }

  function config(params) {
    configGeneration += 1;
    var generation = configGeneration;
    lastConfig = null;
    var p = {};
    var source = isObject(params) ? params : {};
    for (var key in source) {
      if (Object.prototype.hasOwnProperty.call(source, key)) p[key] = source[key];
    }
    if (p.timestamp === undefined && p.timeStamp !== undefined) p.timestamp = p.timeStamp;
    if (p.timeStamp === undefined && p.timestamp !== undefined) p.timeStamp = p.timestamp;
    if (p.nonce === undefined && p.nonceStr !== undefined) p.nonce = p.nonceStr;
    if (p.nonceStr === undefined && p.nonce !== undefined) p.nonceStr = p.nonce;
    invoke('config', p, {
      onSuccess: function (result) {
        if (generation !== configGeneration) return;
        lastConfig = { result: result };
        var handlers = readyQueue.splice(0, readyQueue.length);
        handlers.forEach(function (handler) {
          later(function () {
            safely(handler, result);
          });
        });
      },
      onFail: function (error) {
        if (generation !== configGeneration) return;
        errorHandlers.forEach(function (handler) {
          later(function () {
            safely(handler, error);
          });
        });
      },
    });
  }

  // Pages that never configure still get their ready call, without a result.
  function ready(handler) {
    if (typeof handler !== 'function') return;
    if (lastConfig) {
      var result = lastConfig.result;
      later(function () {
        safely(handler, result);
      });
      return;
    }
    readyQueue.push(handler);
    if (configGeneration === 0) {
      later(function () {
        if (configGeneration !== 0) return;
        var index = readyQueue.indexOf(handler);
        if (index < 0) return;
        readyQueue.splice(index, 1);
        safely(handler, undefined);
      });
    }
  }

  function error(handler) {
    if (typeof handler === 'function') errorHandlers.push(handler);
  }

  function on(name, handler) {
    if (typeof handler !== 'function') return;
    var wrapper = function (event) {
      handler(event.detail, event);
    };
    (listeners[name] = listeners[name] || []).push({ handler: handler, wrapper: wrapper });
    window.addEventListener('vexil:' + name, wrapper);
  }

  function off(name, handler) {
    var list = listeners[name] || [];
    for (var i = list.length - 1; i >= 0; i -= 1) {
      if (list[i].handler === handler) {
        window.removeEventListener('vexil:' + name, list[i].wrapper);
        list.splice(i, 1);
      }
    }
  }

  var vexil = {
    version: API_VERSION,
    config: config,
    ready: ready,
    error: error,
    on: on,
    off: off,
  };
  METHODS.forEach(function (method) {
    vexil[method] = function (options) {
      return call(method, options);
    };
  });

  window.vexil = vexil;
  window.__vexilJSSDK__ = { resolve: resolve, emit: emit };
})();
