// A share link copied elsewhere on the desktop (the X clipboard, through xclip) is offered inside
// the real shell window: the page reads the clipboard through the shell, never through the web
// view's own clipboard. "不再提示" is stored. Run inside dbus-run-session + scripts/with-desktop
// (scripts/test-e2e does); exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)

import fs from 'node:fs';
import path from 'node:path';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { startShellOnCloud } from './support/shellOnCloud.mjs';
import { DEMO, fakeTree } from './support/servers.mjs';
import { runShellSuite, until } from './support/webdriver.mjs';

const button = (text) => `//button[normalize-space(.)='${text}']`;
const sidebarEntry = (text) => `//nav[@aria-label='导航']//button[.//*[normalize-space(text())='${text}']]`;
const offer = "//*[@role='dialog'][@aria-label='打开分享']";

async function main({ check, children, start, temp }) {
  const { cloud, driver, stop } = await startShellOnCloud({ children, temp });
  const artifacts = artifactsDir();
  await driver.open(shellBin);
  await driver.signIn(DEMO.email, DEMO.password);

  // A link of the demo account's own, made by the page through the gateway.
  const file = (await fakeTree(cloud, DEMO.email)).find((n) => n.path === '/季度数据.csv');
  const made = await driver.call(
    `fetch('/harbex/api/v1/shares', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ node_id: '${file.id}' }) }).then(function (r) { return r.json(); })`,
  );
  const link = made.value?.data?.url;
  check('a public link was created through the gateway', typeof link === 'string' && /#\/s\/[a-z2-7]{26}$/.test(link), JSON.stringify(made));

  // xclip keeps serving the selection while it runs (-quiet keeps it in the foreground).
  const xclip = start('xclip', ['-quiet', '-selection', 'clipboard'], { stdio: ['pipe', 'pipe', 'pipe'] });
  xclip.stdin.end(`请查收：${link}。`);
  await until('xclip to own the clipboard', async () => {
    const probe = start('xclip', ['-o', '-selection', 'clipboard']);
    await probe.exited;
    return probe.output.includes(link);
  });

  await driver.click(await driver.wait('the shares entry', sidebarEntry('资源分享')));
  await driver.wait('the offer of the copied link', `${offer}//*[contains(normalize-space(.), '季度数据.csv')]`, 15000);
  const shown = await driver.script(`return document.querySelector('.share-offer-link').textContent;`);
  check('the offer shows the link as copied, without the sentence around it', shown === link, shown);
  fs.writeFileSync(path.join(artifacts, 'desktop-shares-offer.png'), Buffer.from(await driver.screenshot(), 'base64'));

  await driver.click(await driver.find(`${offer}//button[@role='switch']`));
  await driver.click(await driver.find(`${offer}${button('取消')}`));
  await until('the offer to close', async () => !(await driver.find(offer)));
  const muted = await driver.script(`return localStorage.getItem('harbex.share.clipboard.mute');`);
  check('"不再提示" is remembered', muted === '1', String(muted));

  await driver.close().catch(() => undefined);
  await stop();
}

await runShellSuite('harbex-desktop-shares-', main);
