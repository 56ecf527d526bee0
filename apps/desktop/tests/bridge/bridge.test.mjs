// The bridge script as the shell injects it (HARBEX_BRIDGE_SCRIPT, written by bridge_test) and
// the relay script, run in a vm context that stands in for the page.
import { test, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const desktop = path.resolve(here, '..', '..');
const table = JSON.parse(fs.readFileSync(path.join(desktop, 'config', 'commands.json'), 'utf8')).commands;
const bridgeSource = fs.readFileSync(process.env.HARBEX_BRIDGE_SCRIPT, 'utf8');
const relaySource = fs.readFileSync(path.join(desktop, 'src', 'shell', 'relay.js'), 'utf8');

beforeEach(() => mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 0 }));
afterEach(() => mock.timers.reset());

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

// A page: the vm global is `window`; events go through one EventTarget.
function page() {
  const target = new EventTarget();
  const events = [];
  const window = {
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent: (e) => {
      events.push(JSON.parse(JSON.stringify({ type: e.type, detail: e.detail })));
      return target.dispatchEvent(e);
    },
    CustomEvent,
    Event,
    JSON,
    Promise,
    Object,
    Error,
    setTimeout: (...a) => setTimeout(...a),
    Date: { now: () => Date.now() },
  };
  window.window = window;
  const context = vm.createContext(window);
  const inner = vm.runInContext('this', context);  // the page's own view of window
  const before = Object.getOwnPropertyNames(window);
  vm.runInContext(bridgeSource, context);
  const sent = [];
  const port = { onmessage: null, postMessage: (text) => sent.push(JSON.parse(text)) };
  return {
    window,
    events,
    sent,
    added: Object.getOwnPropertyNames(window).filter((k) => !before.includes(k)),
    shell: window.__HARBEX_SHELL__,
    // What the relay does at document start: hand over its port.
    connect() {
      const e = new Event('message');
      Object.assign(e, { data: { harbexChannel: 1 }, source: inner, ports: [port] });
      target.dispatchEvent(e);
    },
    answer(id, answer) {
      port.onmessage({ data: JSON.stringify({ id, answer }) });
    },
    event(name, payload) {
      port.onmessage({ data: JSON.stringify(payload === undefined ? { event: name } : { event: name, payload }) });
    },
  };
}

function sample(arg, i) {
  if (arg.type === 'bool') return true;
  if (arg.type === 'paths') return ['/a', '/b'];
  if (arg.type === 'RegisterBody' || arg.type === 'PasswordBody') return { password: 'p' + i };
  return 'v' + i;
}

test('every method invokes its command with the table argument keys', async () => {
  const p = page();
  assert.deepEqual(p.added, ['__HARBEX_SHELL__']);
  assert.deepEqual(Object.keys(p.shell).sort(), table.map((r) => r.method).sort());
  assert.equal(Object.keys(p.shell).length, 34);
  p.connect();
  for (const row of table) {
    const args = row.args.map(sample);
    p.shell[row.method](...args);
    await flush();
    const call = p.sent.at(-1);
    assert.equal(call.cmd, row.command, row.method);
    assert.deepEqual(Object.keys(call.args), row.args.map((a) => a.key), row.method);
    row.args.forEach((a, i) => assert.deepEqual(call.args[a.key], args[i], `${row.method} ${a.key}`));
  }
});

test('arguments are coerced as the methods promise', async () => {
  const p = page();
  p.connect();
  const body = { email: 'a@b', code: '1', password: 'x', extra: [1] };
  const calls = [
    [() => p.shell.setSyncPaused('true'), { paused: false }],
    [() => p.shell.setSyncPaused(true), { paused: true }],
    [() => p.shell.notify(), { body: '' }],
    [() => p.shell.ackExplorerUpload(null), { paths: [] }],
    [() => p.shell.rememberTenant(), { tenantId: '' }],
    [() => p.shell.setAutostart(1), { enabled: false }],
    [() => p.shell.setExplorerShell(true, 'true', 1), { sidebar: true, drives: false, menu: false }],
    [() => p.shell.register(body), { body }],
    [() => p.shell.logout(), {}],
  ];
  for (const [invoke, args] of calls) {
    invoke();
    await flush();
    assert.deepEqual(p.sent.at(-1).args, args);
  }
});

test('a call waits up to 4000 ms for the command channel', async () => {
  const late = page();
  const answered = late.shell.closeAction();
  mock.timers.tick(3990);
  await flush();
  assert.equal(late.sent.length, 0);
  late.connect();
  mock.timers.tick(30);
  await flush();
  assert.equal(late.sent.length, 1);
  late.answer(late.sent[0].id, { ok: true, value: 'quit' });
  assert.equal(await answered, 'quit');

  const never = page();
  const refused = never.shell.closeAction();
  let settled = false;
  refused.catch(() => (settled = true));
  mock.timers.tick(3990);
  await flush();
  assert.equal(settled, false);
  mock.timers.tick(30);
  await assert.rejects(refused, { message: '桌面壳未就绪' });
});

test('failures become errors with a message to show', async () => {
  const p = page();
  p.connect();
  const cases = [
    [{ ok: false, error: '未登录' }, '未登录'],
    [{ ok: false, error: 'Command shell_login not allowed by ACL' }, 'Command shell_login not allowed by ACL'],
    [{ ok: false, error: '' }, '操作失败'],
    [{ ok: false }, '操作失败'],
    [{ ok: false, error: { message: '云盘服务响应无效' } }, '云盘服务响应无效'],
    [{ ok: false, error: { message: '' } }, '操作失败'],
  ];
  for (const [answer, message] of cases) {
    const call = p.shell.savedLogin();
    await flush();
    p.answer(p.sent.at(-1).id, answer);
    await assert.rejects(call, (err) => err instanceof Error && err.message === message);
  }
});

test('shell and drag events are dispatched on window, the drop after the drag end', async () => {
  const p = page();
  p.connect();
  mock.timers.tick(30);
  await flush();
  p.event('harbex-update-progress', { phase: 'download', received: 1, total: 2, message: 'm' });
  p.event('harbex-shell-command', { cmd: 'sync' });
  p.event('harbex-shell-command');
  p.event('harbex-explorer-upload', { ignored: true });
  p.event('harbex-shell-nav');
  p.event('harbex-close-prompt');
  p.event('harbex-download', { id: 1, name: 'a.txt', state: 'in_progress', received: 0, total: -1 });
  p.event('harbex-download-failed', { name: 'a.txt', message: '下载没有完成：x' });
  p.event('harbex://drag-enter');
  p.event('harbex://drag-over');
  p.event('harbex://drag-leave');
  p.event('harbex://drag-drop');
  p.event('harbex-unknown');
  assert.deepEqual(p.events, [
    { type: 'harbex-update-progress', detail: { phase: 'download', received: 1, total: 2, message: 'm' } },
    { type: 'harbex-shell-command', detail: { cmd: 'sync' } },
    { type: 'harbex-shell-command', detail: {} },
    { type: 'harbex-explorer-upload', detail: null },
    { type: 'harbex-shell-nav', detail: null },
    { type: 'harbex-close-prompt', detail: null },
    { type: 'harbex-download', detail: { id: 1, name: 'a.txt', state: 'in_progress', received: 0, total: -1 } },
    { type: 'harbex-download-failed', detail: { name: 'a.txt', message: '下载没有完成：x' } },
    { type: 'harbex-shell-drag', detail: { active: true } },
    { type: 'harbex-shell-drag', detail: { active: true } },
    { type: 'harbex-shell-drag', detail: { active: false } },
    { type: 'harbex-shell-drag', detail: { active: false } },
    { type: 'harbex-shell-drop', detail: null },
  ]);
});

test('only the first port from the page itself is taken', async () => {
  const p = page();
  const forged = new Event('message');
  Object.assign(forged, { data: { harbexChannel: 1 }, source: {}, ports: [{ postMessage() {} }] });
  p.window.dispatchEvent(forged);
  p.connect();
  p.shell.closeAction();
  await flush();
  assert.equal(p.sent.length, 1);
});

// Runs the relay in a frame at `href` whose shell handler is `handler`; answers the port the
// relay hands to the frame's page world.
function relayFrame(handler, href, top) {
  let port;
  const frame = {
    webkit: { messageHandlers: { harbex: handler } },
    location: { href },
    MessageChannel,
    JSON,
    Object,
    String,
    postMessage: (data, origin, ports) => (port = ports[0]),
  };
  frame.window = frame;
  frame.top = top ? frame : {};
  vm.runInContext(relaySource, vm.createContext(frame));
  return port;
}

// What the page says of its frame (an address history.replaceState can rewrite, or one it
// writes into the call) never reaches the shell: only whether the frame is the top frame does.
test('the relay adds whether it is the top frame and nothing the page says of itself', async () => {
  mock.timers.reset();
  const posted = [];
  const handler = {
    postMessage(text) {
      posted.push(JSON.parse(text));
      return Promise.resolve(JSON.stringify({ ok: true, value: 'quit' }));
    },
  };
  const port = relayFrame(handler, 'http://127.0.0.1:17321/harbex/frame.html', false);
  const answered = new Promise((resolve) => (port.onmessage = (e) => resolve(JSON.parse(e.data))));
  port.postMessage(JSON.stringify({ id: 7, cmd: 'shell_close_action', args: { a: 1 }, url: 'forged', top: true }));
  const answers = [await answered];
  assert.deepEqual(posted, [
    { cmd: 'shell_close_action', args: { a: 1 }, top: false },
  ]);
  assert.deepEqual(answers, [{ id: 7, answer: { ok: true, value: 'quit' } }]);
  port.close();
});

test('the relay hands a call whose command is not a name to the shell and answers it', async () => {
  mock.timers.reset();
  const posted = [];
  const handler = {
    postMessage(text) {
      const call = JSON.parse(text);
      posted.push(call.cmd);
      return Promise.resolve(JSON.stringify({ ok: false, error: `Command ${JSON.stringify(call.cmd)} not found` }));
    },
  };
  const port = relayFrame(handler, 'http://127.0.0.1:17321/harbex/', true);
  const answers = [];
  const all = new Promise((resolve) => {
    port.onmessage = (e) => {
      answers.push(JSON.parse(e.data));
      if (answers.length === 3) resolve();
    };
  });
  for (const [id, cmd] of [[1, 42], [2, { a: 1 }], [3, undefined]]) port.postMessage(JSON.stringify({ id, cmd }));
  port.postMessage(JSON.stringify({ cmd: 'shell_close_action' }));  // no id: nobody to answer
  await all;
  assert.deepEqual(posted, [42, { a: 1 }, null]);
  assert.deepEqual(answers.map((a) => [a.id, a.answer.ok]), [[1, false], [2, false], [3, false]]);
  port.close();
});
