// The real shell window under Xvfb with a window manager, driven through WebKitWebDriver:
// the bridge object, plain and asynchronous commands, refusal of embedded frames, login into
// the real Secret Service against the fake cloud, the clipboard, the file picker, a file
// dropped from another application, and the close behaviour. Exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the window screenshot is kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the other programs

import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { environmentOf, windowProcesses } from './support/processes.mjs';
import { fakeControl, listen } from './support/servers.mjs';
import {
  chooseInFileChooser,
  closeWindow,
  GATEWAY_PORT,
  pause,
  portOpen,
  run,
  runShellSuite,
  shellEnv,
  startDriver,
  startWindowManager,
  until,
  windowsNamed,
} from './support/webdriver.mjs';

// --- the pages the gateway forwards to (the web dev server of this run) -------------------

function frameHtml() {
  return `<!doctype html><html><head><meta charset="utf-8"><script>
window.addEventListener('message', function (e) {
  if (!e.data || e.data.harbexChannel !== 1 || !e.ports || !e.ports.length) return;
  var port = e.ports[0];
  port.onmessage = function (m) {
    parent.postMessage({ frameResult: location.port === '17321' ? 'same' : 'cross', answer: JSON.parse(m.data).answer }, '*');
  };
  port.postMessage(JSON.stringify({ id: 1, cmd: 'shell_close_action', args: {} }));
});
</script></head><body>frame</body></html>`;
}

// The cross-origin frame is a page of the service's origin: the window loads nothing from any
// other loopback port.
function indexHtml(serviceOrigin) {
  return `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>harbex-e2e</title>
<script>
window.__frames = {};
window.__drops = [];
window.addEventListener('message', function (e) {
  if (e.data && e.data.frameResult) window.__frames[e.data.frameResult] = e.data.answer;
});
window.addEventListener('harbex-shell-drag', function (e) { window.__drops.push('drag:' + e.detail.active); });
window.addEventListener('harbex-shell-drop', function () {
  window.__drops.push('drop');
  window.__HARBEX_SHELL__.consumeDrop().then(function (r) { window.__dropped = r; },
    function (e) { window.__dropped = 'error: ' + e.message; });
});
</script></head>
<body style="margin:0;font:16px sans-serif">
<h1 style="margin:16px">汀岚云盘 · 桌面壳测试页</h1>
<div id="drop" style="position:absolute;left:0;top:80px;right:0;bottom:0;background:#e8eefc">拖到这里</div>
<iframe src="/harbex/frame.html" style="width:10px;height:10px"></iframe>
<iframe src="${serviceOrigin}/harbex/frame.html" style="width:10px;height:10px"></iframe>
</body></html>`;
}

async function startPages(serviceOrigin) {
  return listen((req, res) => {
    const url = new URL(req.url, 'http://pages.invalid');
    const page = url.pathname.endsWith('frame.html') ? frameHtml() : indexHtml(serviceOrigin);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page);
  });
}

// A minimised window is unmapped by the window manager, so it is no longer visible.
const hidden = (id) => !windowsNamed('汀岚云盘').includes(id);

// A DRM render node: the device a GPU driver draws through for the page process.
const gpuRenderNode = () => {
  try {
    return fs.readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
};

// --- the run ---------------------------------------------------------------------------------

async function main(suite) {
  const { check, equal, start, children, temp } = suite;
  const artifacts = artifactsDir();
  const dataDir = path.join(temp, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  // The suite before may still be letting the gateway port go.
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  const openbox = await startWindowManager(children);

  const cloud = await startFakeCloud({ port: 0 });
  await fakeControl(cloud, 'POST', '/fail', { route: '/harbex/frame.html', status: 200, body: frameHtml(), content_type: 'text/html; charset=utf-8', times: -1 });
  const pages = await startPages(cloud.origin);
  const env = shellEnv({ dataDir, web: pages.origin, api: cloud.origin });

  const driver = await startDriver(children, env);
  const driverPid = children[children.length - 1].pid;
  await driver.open(shellBin);
  await until('the test page through the gateway', async () => (await driver.title()) === 'harbex-e2e', 30000);
  // A window open all day must not keep what JavaScriptCore's top tier compiles.
  const { web } = windowProcesses(driverPid);
  equal('the page runs without the top compiler tier', web && environmentOf(web).JSC_useFTLJIT, '0');

  // The bridge object and the User-Agent.
  const shape = await driver.script(`var s = window.__HARBEX_SHELL__;
    return [typeof s.login, typeof s.logout, Object.keys(s).length, navigator.userAgent, document.cookie];`);
  equal('bridge object with 34 methods', shape.slice(0, 3), ['function', 'function', 34]);
  check('User-Agent ends with the app, service code and desktop', / Harbex\(local\) desktop$/.test(shape[3]), shape[3]);
  check('the gateway secret is not readable by the page', !shape[4].includes('harbex_gate'), shape[4]);

  // Plain and asynchronous commands answer.
  equal('closeAction answers quit', await driver.call('window.__HARBEX_SHELL__.closeAction()'), { ok: true, value: 'quit' });
  equal('explorerShell answers the switches', await driver.call('window.__HARBEX_SHELL__.explorerShell()'), {
    ok: true,
    value: { sidebar: true, drives: true, menu: true },
  });
  equal('takeNav answers null', await driver.call('window.__HARBEX_SHELL__.takeNav()'), { ok: true, value: null });
  equal('consumeDrop without a drop answers []', await driver.call('window.__HARBEX_SHELL__.consumeDrop()'), {
    ok: true,
    value: [],
  });
  equal('setCloseAction refuses an unknown word', await driver.call('window.__HARBEX_SHELL__.setCloseAction("close")'), {
    ok: false,
    error: '未知关闭动作',
  });

  // Embedded frames are refused, whatever their origin.
  const frames = await until('both frames to report', async () => {
    const f = await driver.script('return window.__frames;');
    return f.same && f.cross ? f : null;
  });
  equal('a same-origin iframe is refused', frames.same, { ok: false, error: 'Command shell_close_action not allowed by ACL' });
  equal('a cross-origin iframe is refused', frames.cross, { ok: false, error: 'Command shell_close_action not allowed by ACL' });

  // Login through the bridge keeps the session in the Secret Service.
  equal('login with a blank address', await driver.call('window.__HARBEX_SHELL__.login("  ", "x")'), {
    ok: false,
    error: '请输入邮箱和密码',
  });
  equal('login through the bridge', await driver.call('window.__HARBEX_SHELL__.login("demo@harbex.test", "harbex2024")'), {
    ok: true,
    value: { ok: true },
  });
  equal('the login is remembered in the Secret Service', await driver.call('window.__HARBEX_SHELL__.savedLogin()'), {
    ok: true,
    value: { email: 'demo@harbex.test', password: 'harbex2024' },
  });

  // Every method reaches its command's body: no refusal, no missing command, no bad arguments.
  // The pickers and the install are driven elsewhere or not at all; the arguments are chosen so
  // that no body changes what the later steps look at (close action, title, session).
  const every = await driver.send('POST', `${driver.session}/execute/async`, {
    script: `var done = arguments[arguments.length - 1];
      var s = window.__HARBEX_SHELL__;
      var skip = { pickFiles: 1, pickFolder: 1, installUpdate: 1, logout: 1 };
      var args = { login: [' ', ''], register: [{ email: 'x', code: '1', password: 'p' }], changePassword: [{ password: '' }],
        rememberLogin: ['', ''], setSyncPaused: [false], ackExplorerUpload: [[]], resolveConflict: ['none', 'keep_local'],
        windowAction: ['none'], setCloseAction: ['none'], setAutostart: [true], setExplorerShell: [true, true, true],
        notify: [''], setProductName: [''], rememberTenant: ['x'] };
      var names = Object.keys(s).filter(function (m) { return !skip[m]; });
      Promise.all(names.map(function (m) {
        return s[m].apply(null, args[m] || []).then(function () { return [m, 'ok']; }, function (e) { return [m, e.message]; });
      })).then(function (r) { done(r); });`,
    args: [],
  });
  const platformRefusals = every.filter(([, answer]) => /not allowed by ACL|not found|invalid args|桌面壳未就绪/.test(answer));
  equal('all 30 methods tried reach their bodies', [every.length, platformRefusals], [30, []]);

  // The page's API calls carry the per-launch gateway secret from the window's cookie store.
  const api = "fetch('/harbex/api/v1/me/preferences'%s).then(function (r) { return r.status; })";
  equal('an API call of the page reaches the service', await driver.call(api.replace('%s', '')), { ok: true, value: 200 });
  equal('without the cookie the gateway refuses it', await driver.call(api.replace('%s', ", { credentials: 'omit' }")), {
    ok: true,
    value: 403,
  });

  // The clipboard holds what another application put there, blanks included.
  const clip = '  剪贴板 text \t';
  // xclip stays behind to serve the selection, so its output is not waited for.
  run('xclip', ['-selection', 'clipboard'], { input: clip, stdio: ['pipe', 'ignore', 'ignore'] });
  // xclip's parent returns before its child has taken the selection.
  await until('xclip to own the clipboard', () => run('xclip', ['-o', '-selection', 'clipboard']) === clip);
  equal('readClipboard returns the clipboard text', await driver.call('window.__HARBEX_SHELL__.readClipboard()'), {
    ok: true,
    value: clip,
  });

  // The file picker answers typed paths, and [] when cancelled.
  const picked = path.join(temp, 'picked.txt');
  fs.writeFileSync(picked, 'hello');
  await driver.script(`window.__pick = null; window.__HARBEX_SHELL__.pickFiles().then(function (r) { window.__pick = r; },
    function (e) { window.__pick = 'error: ' + e.message; });`);
  const entries = await chooseInFileChooser('选择文件', picked, () => driver.script('return window.__pick;'));
  equal('pickFiles answers the typed file', Array.isArray(entries) && entries.map((e) => [e.name, e.path, e.size, e.directory, e.token.length]), [
    ['picked.txt', 'picked.txt', 5, false, 32],
  ]);
  await driver.script(`window.__pick = null; window.__HARBEX_SHELL__.pickFolder().then(function (r) { window.__pick = r; });`);
  const folderChooser = await until('the folder chooser', () => windowsNamed('选择文件夹')[0]);
  run('xdotool', ['windowactivate', '--sync', folderChooser]);
  run('xdotool', ['key', 'Escape']);
  equal('a cancelled folder picker answers []', await until('the cancel', () => driver.script('return window.__pick;')), []);

  // A file dragged from another application onto the window.
  await dropFromAnotherApplication(suite, driver);

  // The window as the user sees it.
  const main = windowsNamed('汀岚云盘')[0];
  check('the main window is titled with the product name', Boolean(main), 'no window 汀岚云盘');
  const geometry = run('xdotool', ['getwindowgeometry', main]);
  check('the window opens at 1280 × 800', geometry.includes('1280x800'), geometry);
  run('import', ['-window', 'root', path.join(artifacts, 'window.png')]);
  // Without a GPU the page is drawn in software rather than composited through Mesa's software
  // rasteriser (its threads are named llvmpipe-N), whose buffers grew the page process's heap
  // all day (bench/soak.sh).
  if (!gpuRenderNode()) {
    const threads = fs.readdirSync(`/proc/${web}/task`).map((t) => fs.readFileSync(`/proc/${web}/task/${t}/comm`, 'utf8').trim());
    equal('without a GPU the page is not drawn by the software GL rasteriser', threads.filter((t) => t.startsWith('llvmpipe')), []);
  }

  // The first close asks once; "最小化" minimises and saves the answer.
  closeWindow(main);
  const box = await until('the first-close question', () => windowsNamed('关闭窗口')[0]);
  closeWindow(main);
  await driver.script('return 1;');  // the shell has handled the second close by now
  equal('a second close shows no second question', windowsNamed('关闭窗口').length, 1);
  run('xdotool', ['windowactivate', '--sync', box]);
  run('xdotool', ['key', 'Right', 'space']);
  await until('the window to be minimised', () => hidden(main));
  equal('close-action.txt and close-hint.txt are written', [
    fs.readFileSync(path.join(dataDir, 'close-action.txt'), 'utf8'),
    fs.readFileSync(path.join(dataDir, 'close-hint.txt'), 'utf8'),
  ], ['minimize', '1']);
  equal('closeAction now answers minimize', await driver.call('window.__HARBEX_SHELL__.closeAction()'), {
    ok: true,
    value: 'minimize',
  });
  equal('the page can save quit', await driver.call('window.__HARBEX_SHELL__.setCloseAction(" quit ")'), { ok: true, value: null });
  closeWindow(main);
  await until('the shell to quit and release its port', async () => !(await portOpen(GATEWAY_PORT)));
  await driver.close().catch(() => {});  // the browser it drove has gone already

  // With the answer saved as "quit", closing the window ends the shell with status 0.
  const direct = start(shellBin, [], { env });
  const again = await until('the main window', () => windowsNamed('汀岚云盘')[0], 30000);
  closeWindow(again);
  const exit = await Promise.race([direct.exited, pause(15000).then(() => ({ code: 'timeout' }))]);
  equal('closing with the saved quit exits 0', exit.code, 0);

  await cloud.close();
  await pages.close();
  openbox.kill();
}

// A small GTK program offers the file as text/uri-list; xdotool drags it onto the window.
async function dropFromAnotherApplication({ check, equal, start, temp }, driver) {
  const dropped = path.join(temp, 'dropped.txt');
  fs.writeFileSync(dropped, 'dropped bytes');
  const source = path.join(temp, 'drag_source.c');
  fs.writeFileSync(source, `#include <gtk/gtk.h>
static const char *uri;
static void get(GtkWidget *w, GdkDragContext *c, GtkSelectionData *d, guint i, guint t, gpointer p) {
  gchar *uris[] = { (gchar *)uri, NULL }; gtk_selection_data_set_uris(d, uris); }
int main(int argc, char **argv) {
  gtk_init(&argc, &argv); uri = argv[1];
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "harbex-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(win), 120, 120); gtk_window_move(GTK_WINDOW(win), 1300, 20);
  GtkWidget *box = gtk_event_box_new(); gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry t = { "text/uri-list", 0, 0 };
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &t, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(get), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win); gtk_main(); return 0; }`);
  const program = path.join(temp, 'drag_source');
  const flags = run('pkg-config', ['--cflags', '--libs', 'gtk+-3.0']).trim().split(/\s+/);
  run('gcc', [source, '-o', program, ...flags]);
  const dragger = start(program, [`file://${dropped}`]);
  const sourceWindow = await until('the drag source window', () => windowsNamed('harbex-drag-source')[0]);
  const main = windowsNamed('汀岚云盘')[0];
  run('xdotool', ['windowactivate', '--sync', main]);
  const [sx, sy] = run('xdotool', ['getwindowgeometry', '--shell', sourceWindow]).match(/X=(\d+)\nY=(\d+)/).slice(1).map(Number);
  run('xdotool', ['mousemove', '--sync', String(sx + 60), String(sy + 60), 'mousedown', '1']);
  for (const [x, y] of [[sx + 40, sy + 80], [sx - 100, sy + 200], [900, 400], [640, 450], [600, 460]]) {
    run('xdotool', ['mousemove', '--sync', String(x), String(y)]);
    await pause(60);  // drag motion is paced like a hand; the result is awaited below
  }
  run('xdotool', ['mouseup', '1']);
  const got = await until('the dropped entries', () => driver.script('return window.__dropped;'));
  equal('a dropped file arrives through consumeDrop', Array.isArray(got) && got.map((e) => [e.name, e.size]), [['dropped.txt', 13]]);
  const order = await driver.script('return window.__drops;');
  equal('the drag ends before the drop is announced', order.slice(-2), ['drag:false', 'drop']);
  check('the drag announced itself while over the window', order[0] === 'drag:true', JSON.stringify(order));
  equal('the page did not navigate away', await driver.title(), 'harbex-e2e');
  dragger.kill();
}

await runShellSuite('harbex-window-e2e-', main);
