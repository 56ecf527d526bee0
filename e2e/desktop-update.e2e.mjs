// The update prompt in the real shell window under Xvfb, driven through WebKitWebDriver against
// the fake cloud service's release channel. Releases are published for the demo tenant, so the
// signed-out check at start finds nothing and the check after sign-in, which first hands the
// tenant to the shell, finds the release. A stand-in `xdg-open` first on PATH receives the
// verified installer. Run inside dbus-run-session + scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)

import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { TENANT_ID } from '../testing/fake-cloud/src/seed.js';
import { settled } from './support/expect.mjs';
import { artifactsDir, requireBuilt, shellBin, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { GATEWAY_PORT, portOpen, runShellSuite, shellEnv, startDriver, startWindowManager, until } from './support/webdriver.mjs';

const dialog = (title) => `//*[@role='dialog'][@aria-label='${title}']`;
const button = (text) => `//*[@role='dialog']//button[normalize-space(.)='${text}']`;

// Every text the prompt's primary button shows from now on, in order, and every progress event.
// Events that come in one burst may be drawn in one render, so their phases are kept as well.
const LABELS = `
  window.__labels = [];
  window.__phases = [];
  window.addEventListener('harbex-update-progress', function (e) {
    var p = e.detail && e.detail.phase;
    if (p && window.__phases[window.__phases.length - 1] !== p) window.__phases.push(p);
  });
  var seen = function () {
    var b = document.querySelector('[role=dialog] .modal-foot .btn.primary');
    var t = b ? b.textContent : null;
    if (t && window.__labels[window.__labels.length - 1] !== t) window.__labels.push(t);
  };
  new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
  seen();
  return true;`;

async function main({ check, children, temp }) {
  requireBuilt({ web: true, shell: true });
  const artifacts = artifactsDir();
  const dataDir = path.join(temp, 'data');
  const bin = path.join(temp, 'bin');
  const handed = path.join(temp, 'handed');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.mkdirSync(bin, { recursive: true });
  // The system opener: keeps a copy of what it was given and says where it came from.
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\ncp "$1" "${handed}.part" && printf '%s' "$1" > "${handed}.from" && mv "${handed}.part" "${handed}"\n`, { mode: 0o755 });

  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  const openbox = await startWindowManager(children);
  const cloud = await startFakeCloud({ port: 0, web: webDist });
  const control = (method, p, body) => fakeControl(cloud, method, p, body);
  const releaseChecks = async () => (await control('GET', '/log?path=/harbex/api/v1/desktop/release')).list.filter((e) => e.status !== null);
  const publish = (spec) => control('POST', '/release', { platform: 'linux', tenant_id: TENANT_ID, ...spec });

  const first = await publish({ version: '9.1.0', build: 1, notes: '修复同步冲突的提示' });
  const env = { ...shellEnv({ dataDir, web: cloud.origin, api: cloud.origin }), PATH: `${bin}:${process.env.PATH}` };
  const driver = await startDriver(children, env);
  await driver.open(shellBin);

  // Signed out: one check without a tenant, which finds nothing for this tenant's release.
  await driver.wait('the login card', "//input[@autocomplete='username']", 40000);
  await until('the signed-out release check', async () => (await releaseChecks()).length >= 1);
  const signedOut = await releaseChecks();
  check('the check at start names no tenant', signedOut.every((e) => !e.query.tenant_id), JSON.stringify(signedOut.map((e) => e.query)));
  check('no prompt on the login card for another tenant\'s release', !(await driver.find(dialog('发现新版本'))));

  await driver.signIn(DEMO.email, DEMO.password);
  await driver.wait('the update prompt after sign-in', dialog('发现新版本'), 20000);
  const tenantChecks = (await releaseChecks()).filter((e) => e.query.tenant_id === TENANT_ID);
  check('the check after sign-in names the tenant', tenantChecks.length >= 1);
  check('the prompt names the release', !!(await driver.find(`//*[@role='dialog']//*[normalize-space(.)='新版本 9.1.0（1）']`)));
  check('the prompt shows the notes', !!(await driver.find(`//*[@role='dialog']//*[normalize-space(.)='修复同步冲突的提示']`)));
  fs.writeFileSync(path.join(artifacts, 'desktop-update-prompt.png'), Buffer.from(await driver.screenshot(), 'base64'));

  // 稍后: silent for this release for the rest of the page session, a reload included.
  await driver.click(await driver.find(button('稍后')));
  await until('the prompt to close', async () => !(await driver.find(dialog('发现新版本'))));
  check('稍后 remembers the release for the tab', (await driver.script("return sessionStorage.getItem('harbex-update-later:9.1.0:1');")) === '1');
  const before = (await releaseChecks()).length;
  await driver.script('location.reload(); return true;');
  await driver.wait('the frame after the reload', '//*[@data-node-id]', 30000);
  await until('both checks after the reload', async () => (await releaseChecks()).length >= before + 2, 20000);
  // One more check through the bridge: answered after the page's own, so their outcome is in.
  await driver.call('window.__HARBEX_SHELL__.checkUpdate()');
  check('a reload after 稍后 stays silent', !(await driver.find(dialog('发现新版本'))));

  // A newer build of the same version prompts again; this one downloads slowly enough to watch.
  const second = await publish({ version: '9.1.0', build: 2, size: 3 * 1024 * 1024, throttle: { chunk: 128 * 1024, delay_ms: 60 } });
  await driver.script('location.reload(); return true;');
  await driver.wait('the prompt for the newer build', `//*[@role='dialog']//*[normalize-space(.)='新版本 9.1.0（2）']`, 30000);
  check('a newer build prompts again', true);
  check('the first installer is not the one offered now', first.installer.sha256 !== second.installer.sha256);

  await driver.script(LABELS);
  await driver.click(await driver.find(button('下载并安装')));
  await until('the installer handed to the system opener', () => fs.existsSync(handed), 60000);
  await driver.wait('the outcome in the prompt', `//*[@role='dialog']//*[contains(@class,'update-done')]`, 20000);
  fs.writeFileSync(path.join(artifacts, 'desktop-update-installed.png'), Buffer.from(await driver.screenshot(), 'base64'));
  // The button takes its label back after the outcome is shown.
  await settled(async () => (await driver.script('return window.__labels;')).at(-1), '下载并安装');
  const labels = await driver.script('return window.__labels;');
  const phases = await driver.script('return window.__phases;');
  const percents = labels.filter((l) => /^正在下载 \d+%$/.test(l)).map((l) => Number(l.match(/\d+/)[0]));
  check('the label follows the download percentage upwards', percents.length >= 3 && percents.every((p, i) => i === 0 || p > percents[i - 1]), JSON.stringify(labels));
  check('the progress goes from the download through the verification to the hand-over', JSON.stringify(phases) === JSON.stringify(['download', 'verify', 'open']), JSON.stringify(phases));
  check('the prompt ends with the hand-over message', !!(await driver.find(`//*[@role='dialog']//*[contains(@class,'update-done')][normalize-space(.)!='']`)));
  check('the button is ready again after the hand-over', labels[labels.length - 1] === '下载并安装', JSON.stringify(labels));
  const digest = createHash('sha256').update(fs.readFileSync(handed)).digest('hex');
  check("the opener received an installer whose SHA-256 matches the release's", digest === second.installer.sha256, digest);
  check('the installer was kept in the download folder', fs.readFileSync(`${handed}.from`, 'utf8').startsWith(path.join(dataDir, 'updates')), fs.readFileSync(`${handed}.from`, 'utf8'));

  // The same release installed from the settings page: the outcome is said once, by the
  // page's toast, and never again by the corner notice afterwards.
  await driver.click(await driver.find(button('稍后')));
  await driver.script('location.reload(); return true;');
  await driver.wait('the frame after the reload', '//*[@data-node-id]', 30000);
  await driver.click(await driver.wait('the settings entry', "//*[contains(@class,'sidebar')]//button[normalize-space(.)='设置']"));
  await driver.click(await driver.wait('the general section', "//nav[@aria-label='设置分类']//button[normalize-space(.)='通用']"));
  const group = "//section[h3[normalize-space(.)='更新']]";
  await driver.click(await driver.wait('the update group', `${group}//button[normalize-space(.)='检查更新']`, 20000));
  const installButton = await driver.wait('the offer in the settings', `${group}//button[normalize-space(.)='下载并安装']`, 20000).catch(async (err) => {
    fs.writeFileSync(path.join(artifacts, 'desktop-update-settings-no-offer.png'), Buffer.from(await driver.screenshot(), 'base64'));
    throw err;
  });
  await driver.script(`window.__notices = [];
    new MutationObserver(function () {
      document.querySelectorAll('.update-notice').forEach(function (n) { window.__notices.push(n.textContent); });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`);
  fs.rmSync(handed, { force: true });
  await driver.click(installButton);
  await driver.wait('the outcome as a toast', "//*[contains(@class,'toast')][contains(normalize-space(.),'安装程序已打开。安装结束后会删除安装包。')]", 60000);
  check('the installer from the settings was handed over', fs.existsSync(handed));
  await driver.wait('the settings ready again', `${group}//button[normalize-space(.)='下载并安装'][not(@disabled)]`, 20000);
  // The corner notice would follow within moments of the installation's end.
  const repeated = await until('a corner notice after the settings installation', () => driver.script("return document.querySelector('.update-notice') ? document.querySelector('.update-notice').textContent : null;"), 3000).catch(() => null);
  const notices = await driver.script('return window.__notices;');
  check('the settings installation is not told again in the corner', !repeated && notices.length === 0, JSON.stringify({ repeated, notices }));
  fs.writeFileSync(path.join(artifacts, 'desktop-update-settings.png'), Buffer.from(await driver.screenshot(), 'base64'));

  // A forced release: no 稍后, no close button, even in a tab that postponed another release.
  await publish({ version: '9.2.0', build: 1, force: true, notes: '' });
  await driver.script('location.reload(); return true;');
  await driver.wait('the forced prompt', dialog('需要更新后继续使用'), 30000);
  check('a forced release says so', !!(await driver.find(`//*[@role='dialog']//*[normalize-space(.)='安装完成前不能继续使用。']`)));
  check('a forced release cannot be postponed', !(await driver.find(button('稍后'))));
  check('a forced release has no close button', !(await driver.find(`//*[@role='dialog']//button[@aria-label='关闭']`)));
  fs.writeFileSync(path.join(artifacts, 'desktop-update-forced.png'), Buffer.from(await driver.screenshot(), 'base64'));

  await driver.close().catch(() => undefined);
  await cloud.close();
  openbox.kill();
}

await runShellSuite('harbex-desktop-update-', main);
