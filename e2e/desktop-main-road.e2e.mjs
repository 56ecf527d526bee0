// The web client's main road inside the real shell window under Xvfb, driven through
// WebKitWebDriver against the fake cloud service: sign in through the shell, browse, a
// screenshot of the signed-in frame, no token in anything the page receives, and a restart that
// comes back signed in from the Secret Service. Run inside dbus-run-session + scripts/with-desktop
// (scripts/test-e2e does); exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshot is kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import fs from 'node:fs';
import path from 'node:path';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { startShellOnCloud } from './support/shellOnCloud.mjs';
import { DEMO } from './support/servers.mjs';
import { closeWindow, GATEWAY_PORT, portOpen, runShellSuite, until, windowsNamed } from './support/webdriver.mjs';

const rowOf = (name) => `//*[@data-node-id][.//*[normalize-space(text())='${name}']]`;
const nameIn = (name) => `${rowOf(name)}//*[normalize-space(text())='${name}']`;

// Records every body the page reads from now on: fetch replies, XHR replies and socket messages.
const RECORDER = `
  if (!window.__seen) {
    window.__seen = [];
    var keep = function (kind, url, text) { window.__seen.push({ kind: kind, url: String(url), text: String(text) }); };
    var plain = window.fetch;
    window.fetch = function (input, init) {
      return plain.call(this, input, init).then(function (res) {
        res.clone().text().then(function (t) { keep('fetch', input && input.url ? input.url : input, t); }, function () {});
        return res;
      });
    };
    var send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function () {
      var xhr = this;
      xhr.addEventListener('load', function () { keep('xhr', xhr.responseURL, xhr.responseText); });
      return send.apply(this, arguments);
    };
    var Socket = window.WebSocket;
    window.WebSocket = function (url, protocols) {
      var ws = protocols === undefined ? new Socket(url) : new Socket(url, protocols);
      ws.addEventListener('message', function (e) { keep('ws', url, e.data); });
      return ws;
    };
    window.WebSocket.prototype = Socket.prototype;
    window.WebSocket.OPEN = Socket.OPEN;
  }
  return true;`;

function tokensOf(cloud) {
  return [...cloud.state.accessTokens.keys(), ...cloud.state.refreshTokens.keys()];
}

async function main({ check, children, temp }) {
  const { cloud, driver, stop } = await startShellOnCloud({ children, temp });
  const artifacts = artifactsDir();

  // First launch: nothing remembered, so the login card.
  await driver.open(shellBin);
  const email = await driver.wait('the login card', "//input[@autocomplete='username']", 40000).catch(async (error) => {
    const page = await driver.script('return [location.href, document.title, document.body ? document.body.innerHTML.slice(0, 600) : ""];').catch((e) => String(e));
    throw new Error(`${error.message}; the page: ${JSON.stringify(page)}`);
  });
  check('a first launch shows the login card', true);
  await driver.script(RECORDER);
  await driver.type(email, DEMO.email);
  await driver.type(await driver.find("//input[@autocomplete='current-password']"), DEMO.password);
  await driver.click(await driver.find("//button[@type='submit']"));
  await driver.wait('the signed-in frame', rowOf('文档'));
  check('signing in through the shell shows the signed-in frame', true);

  // Browse into a folder and back.
  await driver.doubleClick(await driver.find(nameIn('文档')));
  await driver.wait('the folder 文档', rowOf('项目计划.md'));
  check('double-clicking a folder opens it', true);
  await driver.click(await driver.find("//nav[@aria-label='路径']//button[normalize-space(.)='我的文件']"));
  await driver.wait('the root again', rowOf('季度数据.csv'));
  check('the crumb leads back to 我的文件', true);
  await driver.wait('the realtime channel', "//*[contains(@class,'chip') and contains(@class,'rt') and contains(@class,'on')]");
  check('the realtime channel connects through the gateway', true);

  const png = await driver.screenshot();
  fs.writeFileSync(path.join(artifacts, 'desktop-main-road.png'), Buffer.from(png, 'base64'));
  check('the signed-in frame is kept as artifacts/desktop-main-road.png', true);

  // Nothing the page received carries a token.
  const seen = await driver.script('return window.__seen || [];');
  const live = tokensOf(cloud);
  const leaks = seen.filter((s) => live.some((t) => s.text.includes(t)) || /"(access_token|refresh_token)"/.test(s.text));
  check('the page received replies to look at', seen.length > 3, `only ${seen.length} recorded`);
  check('no reply, message or cookie of the page holds a token', leaks.length === 0, JSON.stringify(leaks.slice(0, 3)));
  const cookie = await driver.script('return document.cookie;');
  check('the page cannot read a session cookie', !live.some((t) => cookie.includes(t)) && !/harbex_(at|rt)=/.test(cookie), cookie);
  const stored = await driver.script('return JSON.stringify([Object.entries(localStorage), Object.entries(sessionStorage)]);');
  check('page storage holds no token', !live.some((t) => stored.includes(t)), stored);

  // A restart comes back signed in: the shell kept the session in the Secret Service. The window
  // is closed the way a user quits, with the close action saved as "quit".
  await driver.scriptAsync('window.__HARBEX_SHELL__.setCloseAction("quit").then(done, done);');
  closeWindow(windowsNamed('汀岚云盘')[0]);
  await until('the shell to quit and release its port', async () => !(await portOpen(GATEWAY_PORT)), 30000);
  await driver.close().catch(() => undefined);
  await driver.open(shellBin);
  const first = await driver.wait(
    'the frame or the login card after the restart',
    `${rowOf('文档')} | //input[@autocomplete='username']`,
    40000,
  );
  const signedIn = !!(await driver.find(rowOf('文档')));
  check('a restart comes back signed in without the login card', signedIn && !!first, 'the login card was shown');
  await driver.close().catch(() => undefined);
  await stop();
}

await runShellSuite('harbex-desktop-road-', main);
