// The tray and the system notifications of the real shell on its own session bus, under Xvfb
// with a window manager. A stand-in tray host (StatusNotifierWatcher) and notification daemon
// (e2e/support/desktop_stubs.py) record what the shell sends; the test plays the desktop's part
// with gdbus: it reads the item's menu and tooltip, clicks its items and activates it. The window
// and setting commands are driven through the page's bridge with WebKitWebDriver.
// Run inside dbus-run-session + scripts/with-desktop (scripts/test-e2e does); exits non-zero on
// failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the other programs

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { repo, shellBin } from './support/repo.mjs';
import {
  GATEWAY_PORT,
  freePort,
  portOpen,
  run,
  runShellSuite,
  shellEnv,
  startDriver,
  startWindowManager,
  until,
  windowsNamed,
} from './support/webdriver.mjs';

const PRODUCT = '汀岚云盘';
const BAD_NAME = '产品名需为 1 到 16 个字，且能作为文件夹名';

// --- the desktop's side: what the stubs recorded, and calls on the shell's item -------------

// The stubs' output: "ready", then one JSON object per line.
let stubs;

function recorded(event, service) {
  const lines = stubs.output.split('\n').slice(1);
  lines.pop(); // empty, or a line still being written
  return lines
    .map((line) => JSON.parse(line))
    .filter((e) => e.event === event && (service === undefined || e.service === service));
}

function gdbus(dest, objectPath, method, ...args) {
  // "--" so that a negative number is read as an argument, not an option.
  return run('gdbus', ['call', '--session', '--dest', dest, '--object-path', objectPath, '--method', method, '--', ...args]);
}

const item = (service, method, ...args) => gdbus(service, '/StatusNotifierItem', method, ...args);
const menu = (service, method, ...args) => gdbus(service, '/MenuBar', method, ...args);
const property = (service, name) => item(service, 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', name);
const click = (service, id, event = 'clicked') => menu(service, 'com.canonical.dbusmenu.Event', String(id), event, '<int32 0>', '0');
// A reply from the item proves that its main loop has handled everything sent before.
const roundTrip = (service) => menu(service, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []');

// --- X helpers ---------------------------------------------------------------------------------

// A minimised window is unmapped by the window manager, so it is no longer visible.
const shown = (id, name = PRODUCT) => windowsNamed(name).includes(id);
const geometry = (id) => run('xdotool', ['getwindowgeometry', id]).match(/Geometry: (\S+)/)[1];

async function minimise(id) {
  run('xdotool', ['windowminimize', id]);
  await until('the window to be minimised', () => !shown(id));
}

// "Iconic" for a window minimised to the taskbar, "Withdrawn" (or none) for one hidden.
function windowState(id) {
  const text = run('xprop', ['-id', id, 'WM_STATE']);
  return text.match(/window state: (\w+)/)?.[1] ?? 'Withdrawn';
}

// Closes the window as its title bar's button does, the window manager asking the application.
const closeWindow = (id) => run('wmctrl', ['-i', '-c', id]);

// The first close question already answered "最小化": later closes minimise without asking.
function answerMinimise(dataDir) {
  fs.writeFileSync(path.join(dataDir, 'close-action.txt'), 'minimize');
  fs.writeFileSync(path.join(dataDir, 'close-hint.txt'), '1');
}

// --- the page the gateway forwards to ----------------------------------------------------------

async function startPages() {
  const port = await freePort();
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end('<!doctype html><html><head><meta charset="utf-8"><title>harbex-tray-e2e</title></head><body>tray</body></html>');
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${port}` };
}

async function exitOf(child, ms = 15000) {
  let timer;
  const result = await Promise.race([child.exited, new Promise((resolve) => (timer = setTimeout(() => resolve({ code: 'timeout' }), ms)))]);
  clearTimeout(timer);
  return result;
}

// --- the runs ----------------------------------------------------------------------------------

async function startStubs({ start }) {
  stubs = start('/usr/bin/python3', [path.join(repo, 'e2e', 'support', 'desktop_stubs.py')]);
  await until('the tray host and the notification daemon', () => stubs.output.startsWith('ready\n'));
}

async function stopStubs() {
  stubs.kill('SIGTERM');
  await exitOf(stubs);
}

// Started before the desktop's panel, the shell says the tray is not on show yet and runs on;
// the tray comes as soon as a tray host appears, and again when the host restarts.
async function beforeTheTrayHost(suite, env, dataDir) {
  const { check, equal, start } = suite;
  answerMinimise(dataDir);
  const shell = start(shellBin, [], { env });
  await until('the shell to open', () => shell.output.includes('桌面壳已打开'), 30000);
  const line = await until('the line about the tray', () => shell.output.split('\n').find((l) => l.startsWith('托盘暂未显示: ')), 10000).catch(() => null);
  check('without a tray host the shell prints "托盘暂未显示: …"', Boolean(line), shell.output);
  const window = await until('its window', () => windowsNamed(PRODUCT)[0], 30000).catch(() => null);
  check('and runs on with its window', shell.exitCode === null && Boolean(window), shell.output);
  if (window) {
    closeWindow(window);
    await until('the closed window to go to the taskbar', () => !shown(window)).catch(() => {});
    equal('without a tray host, closing minimises to the taskbar', windowState(window), 'Iconic');
    run('xdotool', ['windowactivate', window]);
  }

  const service = `org.kde.StatusNotifierItem-${shell.pid}-1`;
  await startStubs(suite);
  const late = await until('the tray to register with the host that came late', () => recorded('registered', service)[0], 15000).catch(() => null);
  check('a tray host that starts after the shell gets the item', Boolean(late), stubs.output);
  await stopStubs();
  await startStubs(suite);
  const again = await until('the tray to register with the restarted host', () => recorded('registered', service)[0], 15000).catch(() => null);
  check('a restarted tray host gets the item again', Boolean(again), stubs.output);
  const layout = await until('the restarted host to read the menu', () => recorded('layout', service)[0]).catch(() => null);
  check('and reads its menu', Boolean(layout) && layout.items.map((i) => i.label).join() === '打开,退出', JSON.stringify(layout));
  check('the host coming and going is followed without a word', shell.output.split('\n').filter((l) => l.startsWith('托盘暂未显示: ')).length === 1, shell.output);

  // Hidden in the tray, the window would be lost with the host: it comes back to the taskbar.
  if (window) {
    closeWindow(window);
    await until('the closed window to be hidden in the tray', () => windowState(window) === 'Withdrawn').catch(() => {});
    equal('with the host back, closing hides the window', windowState(window), 'Withdrawn');
    await stopStubs();
    await until('the window to come back when the host goes', () => windowState(window) !== 'Withdrawn', 10000).catch(() => {});
    equal('a window hidden when the tray host goes comes back minimised to the taskbar', windowState(window), 'Iconic');
    run('xdotool', ['windowactivate', window]);
    await until('the window to be shown', () => shown(window)).catch(() => {});
    check('and shows from the taskbar', shown(window));
    await startStubs(suite);
  }

  shell.kill('SIGTERM');
  await exitOf(shell);
  await until('the port to be released', async () => !(await portOpen(GATEWAY_PORT)));
}

// The tray of a shell started directly, so that its exit status can be read.
async function trayOfAShell({ check, equal, start }, env, dataDir) {
  answerMinimise(dataDir);
  const shell = start(shellBin, [], { env });
  const service = `org.kde.StatusNotifierItem-${shell.pid}-1`;
  const registration = await until('the tray to register', () => recorded('registered', service)[0], 30000);
  check('the tray registers its item with the tray host', registration.service === service, JSON.stringify(registration));
  const layout = await until('the host to read the menu', () => recorded('layout', service)[0]);
  equal('the menu holds exactly "打开" and "退出"', layout.items, [
    { id: 1, label: '打开', enabled: true },
    { id: 2, label: '退出', enabled: true },
  ]);
  equal('the item is identified as "tray"', property(service, 'Id').trim(), "(<'tray'>,)");
  const tooltip = await until('the host to read the tooltip', () => recorded('tooltip', service)[0]);
  equal('the tooltip names the product and the status', tooltip.text, `${PRODUCT} · ${PRODUCT}`);

  const main = await until('the main window', () => windowsNamed(PRODUCT)[0], 30000);
  await minimise(main);
  item(service, 'org.kde.StatusNotifierItem.SecondaryActivate', '0', '0');
  roundTrip(service);
  check('a secondary click leaves the window minimised', !shown(main));
  item(service, 'org.kde.StatusNotifierItem.Activate', '0', '0');
  await until('Activate to bring the window back', () => shown(main));
  check('a primary click (Activate) shows the minimised window', shown(main));
  await minimise(main);
  click(service, 1);
  await until('"打开" to bring the window back', () => shown(main));
  check('"打开" shows the minimised window', shown(main));
  closeWindow(main);
  await until('the closed window to go', () => !shown(main));
  equal('with a tray host, closing hides the window (out of the taskbar)', windowState(main), 'Withdrawn');
  check('and the shell runs on', shell.exitCode === null);
  click(service, 1);
  await until('"打开" to bring the hidden window back', () => shown(main));
  check('"打开" shows the hidden window', shown(main));

  fs.writeFileSync(path.join(dataDir, 'product-name.txt'), '新名字');
  const followed = await until('the tooltip to follow the product name', () => recorded('tooltip', service).find((t) => t.text === '新名字 · 新名字'), 8000).catch(() => null);
  check('the tooltip follows a product-name change', Boolean(followed), JSON.stringify(recorded('tooltip', service)));

  click(service, 2, 'hovered');
  roundTrip(service);
  check('an event other than "clicked" on "退出" does nothing', shell.exitCode === null);
  click(service, 2); // answered before the shell ends: gdbus fails on a call left without a reply
  equal('"退出" ends the shell with status 0', (await exitOf(shell)).code, 0);
  await until('the host to see the item go', () => recorded('vanished', service)[0]);
  check('the port is released', !(await portOpen(GATEWAY_PORT)));
}

// The window and setting commands of the page, against the real window, tray and daemon.
async function commandsOfThePage({ check, equal, children }, env) {
  const registeredBefore = recorded('registered').length;
  const driver = await startDriver(children, env);
  await driver.open(shellBin);
  await until('the page through the gateway', async () => (await driver.send('GET', `${driver.session}/title`)) === 'harbex-tray-e2e', 30000);
  const { service } = await until('the tray to register', () => recorded('registered')[registeredBefore]);
  const call = (expression) =>
    driver.scriptAsync(`Promise.resolve().then(function () { return ${expression}; })
      .then(function (v) { done({ ok: true, value: v === undefined ? null : v }); },
            function (e) { done({ ok: false, error: e && e.message }); });`);
  const shell = 'window.__HARBEX_SHELL__';

  equal('appVersion answers "1.0.0（1）"', await call(`${shell}.appVersion()`), { ok: true, value: '1.0.0（1）' });
  equal('setAutostart is refused', await call(`${shell}.setAutostart(true)`), { ok: false, error: '只有 Windows 会开机启动' });
  for (const action of ['Close', 'CLOSE', 'maximize', ' close', '']) {
    equal(`windowAction(${JSON.stringify(action)}) is an unknown action`, await call(`${shell}.windowAction(${JSON.stringify(action)})`), {
      ok: false,
      error: '未知窗口操作',
    });
  }
  const main = await until('the main window', () => windowsNamed(PRODUCT)[0]);
  const first = geometry(main);
  equal('toggle-maximize answers null', await call(`${shell}.windowAction("toggle-maximize")`), { ok: true, value: null });
  await until('the window to be maximised', () => geometry(main) !== first);
  await call(`${shell}.windowAction("toggle-maximize")`);
  await until('the window to be restored', () => geometry(main) === first).catch(() => {});
  equal('toggle-maximize twice gives the first size back', geometry(main), first);
  equal('minimize answers null', await call(`${shell}.windowAction("minimize")`), { ok: true, value: null });
  await until('the window to be minimised', () => !shown(main));
  equal('show answers null', await call(`${shell}.show()`), { ok: true, value: null });
  await until('show to bring the window back', () => shown(main));
  check('show brings the minimised window back', shown(main));

  equal('a name with "/" is refused', await call(`${shell}.setProductName("团队/云盘")`), { ok: false, error: BAD_NAME });
  check('a refused name leaves the title', shown(main));
  equal('a valid name is saved', await call(`${shell}.setProductName("  星河云盘 ")`), { ok: true, value: null });
  await until('the window to be retitled', () => shown(main, '星河云盘')).catch(() => {});
  check('the window is retitled with the cleaned name', shown(main, '星河云盘'), run('xdotool', ['getwindowname', main]));
  const followed = await until('the tooltip to follow', () => recorded('tooltip', service).find((t) => t.text === '星河云盘 · 星河云盘'), 8000).catch(() => null);
  check('the tray tooltip follows the saved name', Boolean(followed), JSON.stringify(recorded('tooltip', service)));

  equal('notify with blanks is refused', await call(`${shell}.notify(" \\n\\t ")`), { ok: false, error: '没有通知内容' });
  const failure = ' 同步失败：网络\\n断开 ';
  equal('notify answers null', await call(`${shell}.notify("${failure}")`), { ok: true, value: null });
  const note = await until('the notification', () => recorded('notify').find((n) => n.body === '同步失败：网络 断开'));
  equal('the notification is titled with the product name, its body cleaned', [note.summary, note.body], ['星河云盘', '同步失败：网络 断开']);
  equal('it comes from the app by name, not from notify-send', note.app, '星河云盘');
  check('with the app’s own icon', note.icon.endsWith('app-icon.png') && fs.existsSync(note.icon), note.icon);
  equal('and a default action, a click on it', note.actions.slice(0, 2), ['default', '打开']);
  await call(`${shell}.windowAction("minimize")`);
  const renamed = () => shown(main, '星河云盘');
  await until('the window to be minimised for the click', () => !renamed());
  gdbus('org.freedesktop.Notifications', '/org/freedesktop/Notifications', 'org.harbex.Test.Invoke', String(note.id), 'default');
  await until('a click on the notification to raise the window', renamed).catch(() => {});
  check('a click on a notification opens the window', renamed());
  await call(`${shell}.notify("同步已暂停，稍后继续")`);
  await call(`${shell}.notify("${failure}")`);
  await call(`${shell}.notify("最后一条")`);
  await until('the last notification', () => recorded('notify').find((n) => n.body === '最后一条'));
  const bodies = recorded('notify').map((n) => n.body);
  equal('the same failure is shown once and a paused text never', [bodies.filter((b) => b === '同步失败：网络 断开').length, bodies.filter((b) => b.includes('已暂停')).length], [1, 0]);

  click(service, 2);
  await until('the shell to quit from the tray', async () => !(await portOpen(GATEWAY_PORT)));
  await until('the host to see the item go', () => recorded('vanished', service)[0]);
  await driver.close().catch(() => {}); // the browser it drove has gone already
}

await runShellSuite('harbex-tray-e2e-', async (suite) => {
  if (await portOpen(GATEWAY_PORT)) throw new Error(`127.0.0.1:${GATEWAY_PORT} is taken: another shell is running`);
  await startWindowManager(suite.children);
  const pages = await startPages();
  const cloud = await startFakeCloud({ port: 0 });
  const env = (name) => {
    const dataDir = path.join(suite.temp, name);
    fs.mkdirSync(dataDir, { recursive: true });
    return [shellEnv({ dataDir, web: pages.origin, api: cloud.origin }), dataDir];
  };
  try {
    await beforeTheTrayHost(suite, ...env('data-no-host'));
    const [trayEnv, trayData] = env('data-tray');
    await trayOfAShell(suite, trayEnv, trayData);
    await commandsOfThePage(suite, env('data-commands')[0]);
  } finally {
    await cloud.close();
    pages.server.close();
  }
});
