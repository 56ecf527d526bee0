// What the real shell window says natively, under Xvfb with a window manager: the web view's own
// context menu (none on the page, only the editing entries in a text field) and the words of
// the first-close question. The native texts are read through the accessibility bus
// (e2e/support/atspi_texts.py); the page is driven through WebKitWebDriver. Exits non-zero on
// failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the other programs

import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { artifactsDir, repo, shellBin } from './support/repo.mjs';
import { listen } from './support/servers.mjs';
import { closeWindow, GATEWAY_PORT, portOpen, run, runShellSuite, shellEnv, startDriver, startWindowManager, until, windowsNamed } from './support/webdriver.mjs';

const PRODUCT = '汀岚云盘';
const APP = path.basename(shellBin);
// Entries of a browser's menu that have no place in an application's window.
const NAVIGATION = ['Back', 'Forward', 'Stop', 'Reload', '后退', '前进', '停止', '重新载入', '重新加载'];

const page = `<!doctype html><html><head><meta charset="utf-8"><title>harbex-menus-e2e</title>
<script>window.__menus = 0; addEventListener('contextmenu', function () { window.__menus += 1; });</script>
</head><body style="margin:0;font:16px sans-serif;background:#fff">
<input id="field" value="一段文字" style="position:absolute;left:100px;top:100px;width:300px;height:40px;font:16px sans-serif">
<p style="position:absolute;left:100px;top:300px">空白处</p>
</body></html>`;

/**
 * Waits (bounded, in one reader process) until the shell's native windows show `want` ("frame",
 * "menu", "no-menu" or "alert"), and answers {met, windows}: what they say at that moment.
 */
function nativeWait(want, seconds) {
  const reader = path.join(repo, 'e2e', 'support', 'atspi_texts.py');
  return JSON.parse(run('/usr/bin/python3', [reader, APP, want, String(seconds)], { timeout: (seconds + 30) * 1000 }));
}
const menuItemsOf = (reading) => reading.windows.flatMap((w) => w.menu_items);

function origin(id) {
  const shell = run('xdotool', ['getwindowgeometry', '--shell', id]);
  return shell.match(/X=(\d+)\nY=(\d+)/).slice(1).map(Number);
}

async function rightClick(driver, main, x, y) {
  const before = await driver.script('return window.__menus;');
  const [wx, wy] = origin(main);
  run('xdotool', ['windowactivate', '--sync', main]);
  run('xdotool', ['mousemove', '--sync', String(wx + x), String(wy + y), 'click', '3']);
  await until('the page to see the right click', async () => (await driver.script('return window.__menus;')) > before);
}

async function main({ check, equal, children, temp }) {
  const artifacts = artifactsDir();
  const dataDir = path.join(temp, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  await startWindowManager(children);
  const pages = await listen((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page);
  });
  const cloud = await startFakeCloud({ port: 0 });
  const env = shellEnv({ dataDir, web: pages.origin, api: cloud.origin });
  const driver = await startDriver(children, env);
  await driver.open(shellBin);
  await until('the test page through the gateway', async () => (await driver.title()) === 'harbex-menus-e2e', 30000);
  const main = await until('the main window', () => windowsNamed(PRODUCT)[0], 30000);
  check('the window is on the accessibility bus', nativeWait('frame', 30).met);

  // A right click on the page itself opens no menu. Its menu would come within moments of the
  // page's event; it is given a few seconds.
  await rightClick(driver, main, 600, 500);
  const stray = nativeWait('menu', 3);
  check('a right click on the page opens no menu', !stray.met, JSON.stringify(menuItemsOf(stray)));
  if (stray.met) {
    run('xdotool', ['key', 'Escape']);
    nativeWait('no-menu', 10);
  }

  // In a text field the editing entries stay, and nothing else.
  await driver.script("document.getElementById('field').select(); return true;");
  await rightClick(driver, main, 200, 120);
  const items = menuItemsOf(nativeWait('menu', 20));
  fs.writeFileSync(path.join(artifacts, 'window-menus-field.png'), run('import', ['-window', 'root', 'png:-'], { encoding: 'buffer' }));
  const named = (...names) => items.some((i) => names.includes(i.replace(/_/g, '')));
  check('a text field keeps cut, copy and paste', named('Cut', '剪切') && named('Copy', '复制') && named('Paste', '粘贴'), JSON.stringify(items));
  check('and its menu has no navigation entries', !items.some((i) => NAVIGATION.includes(i.replace(/_/g, ''))), JSON.stringify(items));
  run('xdotool', ['key', 'Escape']);
  check('Escape closes the menu', nativeWait('no-menu', 10).met);

  // The first close asks in the words of where the window will go: no tray host runs here, so it
  // minimises to the taskbar and says so (with a host it hides to the tray, which e2e/tray shows).
  closeWindow(main);
  await until('the first-close question', () => windowsNamed('关闭窗口')[0]);
  const asked = nativeWait('alert', 20);
  const prompt = asked.windows.find((w) => w.role === 'alert') || { labels: [], buttons: [] };
  fs.writeFileSync(path.join(artifacts, 'window-menus-close-prompt.png'), run('import', ['-window', 'root', 'png:-'], { encoding: 'buffer' }));
  check('without a tray host the question says the window goes to the taskbar', prompt.labels.includes('关闭窗口时可以最小化到任务栏，也可以退出应用。之后可以在「设置 → 通用 → 关闭窗口」里修改。'), JSON.stringify(prompt));
  equal('its answers are 退出应用 and 最小化', prompt.buttons, ['退出应用', '最小化']);
  run('xdotool', ['key', 'Escape']);
  await until('the question to close', () => !windowsNamed('关闭窗口').length);
  check('dismissing the question keeps the window', windowsNamed(PRODUCT).includes(main));

  await driver.close().catch(() => undefined);
  await cloud.close();
  await pages.close();
}

await runShellSuite('harbex-window-menus-e2e-', main);
