// The settings page in the real shell window under Xvfb, driven through WebKitWebDriver against
// the fake cloud service: list preferences reach the service and change the file list, and the
// window's close choice is kept by the shell across a restart. Run inside dbus-run-session +
// scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshots are kept (default artifacts/)

import fs from 'node:fs';
import path from 'node:path';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { startShellOnCloud } from './support/shellOnCloud.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { GATEWAY_PORT, portOpen, runShellSuite, until } from './support/webdriver.mjs';

const sidebarEntry = (label) => `//*[contains(@class,'sidebar')]//button[normalize-space(.)='${label}']`;
const sectionButton = (label) => `//nav[@aria-label='设置分类']//button[normalize-space(.)='${label}']`;
// A select is named by its label and the value it shows.
const select = (label) => `//button[starts-with(@aria-label,'${label} ')]`;
const option = (label) => `//*[@role='option'][normalize-space(.)='${label}']`;
const rowOf = (name) => `//*[@data-node-id][.//*[normalize-space(text())='${name}']]`;

async function main({ check, children, temp }) {
  const { cloud, driver, stop } = await startShellOnCloud({ children, temp });
  const artifacts = artifactsDir();
  const api = `${cloud.origin}/harbex/api/v1`;
  const control = (method, p, body) => fakeControl(cloud, method, p, body);

  // The service's stored preferences, read as another client of the same account would.
  const { data: session } = await (await fetch(`${api}/auth/email/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(DEMO) })).json();
  const stored = async () => (await (await fetch(`${api}/me/preferences`, { headers: { authorization: `Bearer ${session.access_token}` } })).json()).data;

  await driver.open(shellBin);
  await driver.signIn(DEMO.email, DEMO.password);
  check('the list starts comfortable', !(await driver.find("//table[contains(@class,'file-table') and contains(@class,'compact')]")));

  const openGeneral = async () => {
    await driver.click(await driver.wait('the settings entry', sidebarEntry('设置')));
    await driver.click(await driver.wait('the general section', sectionButton('通用')));
    await driver.wait('the preferences', "//*[@role='radio'][normalize-space(.)='紧凑']");
  };
  await openGeneral();
  await driver.click(await driver.find("//*[@role='radio'][normalize-space(.)='紧凑']"));
  await until('density on the service', async () => (await stored()).density === 'compact');
  check('紧凑 reaches the service as the density', true);
  await driver.click(await driver.find(select('默认排序')));
  await driver.click(await driver.wait('the sort options', option('大小')));
  await until('the default sort on the service', async () => (await stored()).default_sort === 'size');
  check('大小 reaches the service as the default sort', (await stored()).default_sort === 'size');
  await driver.wait('the window group', select('关闭窗口'), 20000);
  // The Linux shell keeps running in the tray: the setting says so, as the first-close question does.
  const closeText = await driver.script(`return document.querySelector("button[aria-label^='关闭窗口 ']").closest('.settings-row').querySelector('.settings-desc').textContent;`);
  check('the close setting speaks of the tray', closeText === '收进托盘后，同步继续。退出会关闭应用。', closeText);
  fs.writeFileSync(path.join(artifacts, 'desktop-settings-general.png'), Buffer.from(await driver.screenshot(), 'base64'));

  await control('DELETE', '/log');
  await driver.click(await driver.find(sidebarEntry('我的文件')));
  await driver.wait('a compact list', "//table[contains(@class,'file-table') and contains(@class,'compact')]");
  check('the file list follows the density', true);
  await driver.doubleClick(await driver.wait('the folder 文档', `${rowOf('文档')}//*[normalize-space(text())='文档']`));
  await driver.wait('the folder opened', rowOf('项目计划.md'));
  const listed = (await control('GET', '/log?path=/harbex/api/v1/nodes/')).list.filter((e) => e.path.endsWith('/children'));
  check('a folder entered after the change is listed by size', listed.length > 0 && listed.every((e) => e.query.sort === 'size'), JSON.stringify(listed.map((e) => e.query)));

  // The close choice: the other one than the shell's, chosen in the page, kept by the shell.
  await openGeneral();
  // The window group is drawn once the shell has answered its kept choice, after the preferences.
  await driver.wait('the window group', select('关闭窗口'), 20000);
  const shown = await driver.script(`return document.querySelector("button[aria-label^='关闭窗口 ']").textContent;`);
  const [chosenLabel, chosen] = shown === '最小化' ? ['退出应用', 'quit'] : ['最小化', 'minimize'];
  await driver.click(await driver.find(select('关闭窗口')));
  await driver.click(await driver.wait('the close options', option(chosenLabel)));
  await until('the shell to keep the choice', async () => (await driver.call('window.__HARBEX_SHELL__.closeAction()')).value === chosen);
  check(`choosing 「${chosenLabel}」 reaches the shell`, true);

  await driver.close().catch(() => undefined);
  await until('the shell to quit and release its port', async () => !(await portOpen(GATEWAY_PORT)), 30000);
  await driver.open(shellBin);
  await driver.wait('the frame after the restart', '//*[@data-node-id]', 40000);
  await openGeneral();
  await driver.wait('the window group after the restart', select('关闭窗口'), 20000);
  const after = await driver.script(`return document.querySelector("button[aria-label^='关闭窗口 ']").textContent;`);
  check('the close choice survives a restart', after === chosenLabel, after);
  check('the shell answers the kept choice', (await driver.call('window.__HARBEX_SHELL__.closeAction()')).value === chosen);
  const compact = "//*[@role='radio'][@aria-checked='true'][normalize-space(.)='紧凑']";
  check('the preferences came back from the service', !!(await driver.wait('the stored density', compact, 20000).catch(() => null)));

  await driver.close().catch(() => undefined);
  await stop();
}

await runShellSuite('harbex-desktop-settings-', main);
