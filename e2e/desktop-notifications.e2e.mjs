// The notification bell inside the real shell window under Xvfb, driven through WebKitWebDriver
// against the fake cloud service: 120 unread notifications read "99+", the drawer lists the
// newest 20, "全部已读" clears the service's count, and a realtime notice raises the badge again
// through the gateway. Run inside dbus-run-session + scripts/with-desktop; exits non-zero on
// failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshot is kept (default artifacts/)

import fs from 'node:fs';
import path from 'node:path';
import { addNotification } from '../testing/fake-cloud/src/routes/me.js';
import { settled } from './support/expect.mjs';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { startShellOnCloud } from './support/shellOnCloud.mjs';
import { DEMO } from './support/servers.mjs';
import { runShellSuite } from './support/webdriver.mjs';

const BELL = "//header[contains(@class,'topbar')]//button[@aria-label='通知' or starts-with(@aria-label,'通知 ')]";
const badge = (text) => `${BELL}/span[contains(@class,'badge') and normalize-space(.)='${text}']`;
const DRAWER = "//*[@role='dialog' and @aria-label='通知']";

async function main({ check, children, temp }) {
  const { cloud, driver, stop } = await startShellOnCloud({ children, temp });
  const artifacts = artifactsDir();
  const demo = cloud.state.userByEmail(DEMO.email);
  await driver.open(shellBin);
  await driver.signIn(DEMO.email, DEMO.password);
  await driver.wait('the realtime channel', "//*[contains(@class,'chip') and contains(@class,'rt') and contains(@class,'on')]");

  for (let i = 1; i <= 120; i += 1) addNotification(cloud.state, demo.id, { type: 'system', title: `通知 ${i}`, content: `内容 ${i}` }, { unmuted: true });
  await driver.wait('the badge 99+', badge('99+'));
  check('120 unread notifications read 99+ on the bell', true);

  await driver.click(await driver.find(BELL));
  await driver.wait('the drawer with the newest', `${DRAWER}//*[normalize-space(text())='内容 120']`);
  const rows = await settled(() => driver.script(`return document.querySelectorAll('.nt-drawer .nt-row').length;`), 20);
  check('the drawer lists 20 unread notifications', rows === 20, `rows: ${rows}`);
  const png = await driver.screenshot();
  fs.writeFileSync(path.join(artifacts, 'desktop-notifications.png'), Buffer.from(png, 'base64'));

  await driver.click(await driver.find(`${DRAWER}//button[normalize-space(.)='全部已读']`));
  await driver.wait('the toast of the service’s count', "//*[contains(@class,'toast') and contains(normalize-space(.),'已将 120 条通知标为已读')]");
  const unread = [...cloud.state.notifications.values()].filter((n) => n.user_id === demo.id && !n.read).length;
  check('全部已读 clears the service’s count', unread === 0, `unread on the service: ${unread}`);
  await driver.click(await driver.find(`${DRAWER}//button[normalize-space(.)='关闭']`));

  addNotification(cloud.state, demo.id, { type: 'system', title: '新公告' }, { unmuted: true });
  await driver.wait('the badge 1', badge('1'));
  check('a realtime notification.new raises the badge through the gateway', true);

  await driver.close().catch(() => undefined);
  await stop();
}

await runShellSuite('harbex-desktop-notices-', main);
