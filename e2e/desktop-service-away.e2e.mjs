// The service going away under the real shell window (Xvfb, WebKitWebDriver, the fake cloud
// stopped and started again on its address with everything it held): a folder listed while the
// service is away says the gateway's own "无法连接云盘服务" and lists itself when the realtime
// channel is back; quitting with the Office editor open saves what was typed before the process
// ends; a start while the service is away says so instead of asking for the password, and the
// window signs itself in when the service returns. Run inside dbus-run-session +
// scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver

import path from 'node:path';
import { shellBin } from './support/repo.mjs';
import { DEMO } from './support/servers.mjs';
import { closeWindow, GATEWAY_PORT, portOpen, runShellSuite, shellEnv, startDriver, until, windowsNamed } from './support/webdriver.mjs';
import { button, EDITOR, editorFrame, enterFolder, nameIn, openInPane, PANE, rowOf, typeInEditor, windowSuite } from './support/windowPane.mjs';

const REALTIME_ON = "//*[contains(@class,'chip') and contains(@class,'rt') and contains(@class,'on')]";
const LOGIN_CARD = "//input[@autocomplete='username']";
const UNREACHABLE = "//*[@role='dialog']//h2[normalize-space(.)='无法连接云盘服务']";
const text = (t) => `//*[normalize-space(text())='${t}']`;

async function main({ check, equal, children, temp }) {
  const { cloud, control, node, signIn, keep } = await windowSuite({ children, temp });
  const log = async (prefix) => (await control('GET', `/log?path=${encodeURIComponent(prefix)}`)).list;
  await control('POST', '/files', { email: DEMO.email, path: '/办公/报告.docx', content: '第一版内容' });
  await control('POST', '/files', { email: DEMO.email, path: '/图片/恢复后可见.png', content: 'png' });
  const driver = await signIn();
  await driver.wait('the realtime channel', REALTIME_ON, 20000);

  // The service drops mid-session: a folder opened now fails with the gateway's own words, and
  // lists itself once the realtime channel is back, without 重试.
  await cloud.stop();
  await driver.doubleClick(await driver.wait('the folder 图片', nameIn('图片')));
  await driver.wait('the failure of 图片', text('无法连接云盘服务'), 20000);
  check('the failure reads as the gateway\'s "无法连接云盘服务"', !(await driver.find("//*[contains(text(),'服务返回了非预期内容')]")), 'the 502 read as unexpected content');
  await keep(driver, 'desktop-service-away-list.png');
  await cloud.resume();
  await driver.wait('the realtime channel back', REALTIME_ON, 40000);
  await driver.wait('图片 listed again by itself', rowOf('恢复后可见.png'), 20000);
  check('the folder that failed for the connection listed itself when realtime reconnected', true);

  // Quitting with the editor open: the page's close step saves what was typed first.
  await driver.click(await driver.wait('the crumb 我的文件', "//nav[@aria-label='路径']//button[normalize-space(.)='我的文件']"));
  await enterFolder(driver, '办公', '报告.docx');
  const { id } = await node('报告.docx');
  await openInPane(driver, '报告.docx');
  await driver.click(await driver.wait('在线编辑', button('在线编辑', PANE), 20000));
  await driver.wait('the editor', EDITOR, 15000);
  await until('the editable document', async () => (await editorFrame(driver, EDITOR))?.editable === 'true', 20000);
  await typeInEditor(driver, EDITOR, ' v2');
  await until('the edit to reach the document server', async () => (await editorFrame(driver, EDITOR))?.state === '已同步');
  await driver.scriptAsync('window.__HARBEX_SHELL__.setCloseAction("quit").then(done, done);');
  await control('DELETE', '/log');
  // A slow save: the process must wait for it, not end under it.
  await control('POST', '/fail', { route: `/harbex/api/v1/office/edit/${id}/save`, method: 'POST', delay_ms: 1500 });
  closeWindow(windowsNamed('汀岚云盘')[0]);
  await until('the shell to quit and release its port', async () => !(await portOpen(GATEWAY_PORT)), 30000);
  const saves = (await log('/harbex/api/v1/office/edit/')).filter((e) => e.method === 'POST' && e.path === `/harbex/api/v1/office/edit/${id}/save`);
  equal('quitting with the editor open sent its one save, answered before the process ended', saves.map((e) => e.status), [200]);
  equal('the typed text is stored', await (await fetch(`${cloud.origin}/__fake/content/${id}`)).text(), '第一版内容 v2');
  await driver.close().catch(() => undefined);

  // A start while the service is away: the session is kept and no password is asked for. The
  // page comes from the web build inside the shell, as it does for a user, since the service that
  // served it above is gone.
  await cloud.stop();
  const env = shellEnv({ dataDir: path.join(temp, 'data'), api: cloud.origin });
  delete env.HARBEX_WEB_DEV;
  const again = await startDriver(children, env);
  await again.open(shellBin);
  await again.wait('the notice that the service cannot be reached', `${UNREACHABLE} | ${LOGIN_CARD}`, 40000);
  check('a start without the service says it cannot be reached', !!(await again.find(UNREACHABLE)), 'the login card was shown');
  check('no login card while the service is away', !(await again.find(LOGIN_CARD)), 'the login card was shown');
  await keep(again, 'desktop-service-away-start.png');
  await cloud.resume();
  await again.wait('the signed-in frame once the service is back', `${rowOf('办公')} | ${LOGIN_CARD}`, 60000);
  check('the window checked again by itself and came back signed in', !!(await again.find(rowOf('办公'))), 'the login card was shown');
  await again.close().catch(() => undefined);
}

await runShellSuite('harbex-service-away-e2e-', main);
