// The keyring and the downloads of the real shell window under Xvfb, against the fake cloud
// service, with the real gnome-keyring of scripts/with-desktop and its real unlock prompt (gcr).
//
// Keyring: the session's collection is locked before the shell starts. While no prompt can be
// shown (the bus starts its prompter without a display), 登录 says the keyring is locked; once
// the prompter can reach the display, 登录 asks to unlock, the password typed into the prompt
// unlocks it, and the sign-in goes through.
//
// Downloads: a download the service cuts short is told as a toast and a failed row of 传输中心 ›
// 下载; a file whose name is 300 bytes lands under a shortened name that keeps its extension,
// with a toast and a finished row.
//
// Run inside dbus-run-session + scripts/with-desktop; exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshot is kept (default artifacts/)

import fs from 'node:fs';
import path from 'node:path';
import { personalRoot } from '../testing/fake-cloud/src/drive.js';
import { putFile } from '../testing/fake-cloud/src/seed.js';
import { artifactsDir, shellBin } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { startShellOnCloud } from './support/shellOnCloud.mjs';
import { run, runShellSuite, until } from './support/webdriver.mjs';

const LOCKED = '系统钥匙串已锁定，请解锁后重试';
const KEYRING_PASSWORD = 'test'; // scripts/with-desktop's
const toast = (text) => `//*[contains(@class,'toast') and contains(normalize-space(.),'${text}')]`;
const rowOf = (id) => `//*[@data-node-id='${id}']`;

function secrets(objectPath, method, ...args) {
  return run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', objectPath, '--method', method, ...args]);
}

function lockKeyring() {
  const collection = secrets('/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.ReadAlias', 'default').match(/'([^']+)'/)[1];
  secrets('/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.Lock', `['${collection}']`);
  return collection;
}

const keyringLocked = (collection) =>
  secrets(collection, 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.Secret.Collection', 'Locked').includes('true');

// The unlock prompt: gcr's prompter window on the display.
function promptWindows() {
  try {
    return run('xdotool', ['search', '--onlyvisible', '--class', 'gcr-prompter']).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

const submit = async (driver) => driver.click(await driver.wait('the sign-in button', "//button[@type='submit']", 40000));

async function main({ check, equal, children, temp }) {
  const downloads = path.join(temp, 'Downloads');
  fs.mkdirSync(downloads, { recursive: true });
  process.env.XDG_DOWNLOAD_DIR = downloads; // the shell's environment is read from ours
  const collection = lockKeyring();
  check('the keyring starts locked', keyringLocked(collection));

  const { cloud, driver, stop } = await startShellOnCloud({ children, temp });
  const artifacts = artifactsDir();
  await driver.open(shellBin);

  // No prompter can reach the display: the bus starts it without one.
  await driver.type(await driver.wait('the login card', "//input[@autocomplete='username']", 40000), DEMO.email);
  await driver.type(await driver.find("//input[@autocomplete='current-password']"), DEMO.password);
  await submit(driver);
  const refused = await until('the locked keyring to be told', () => driver.find(`//*[contains(normalize-space(.),'${LOCKED}')]`), 60000).catch(() => null);
  check('without a prompt, 登录 says the keyring is locked', Boolean(refused), await driver.script('return document.body.innerText.slice(0, 400);'));
  check('and the keyring stays locked', keyringLocked(collection));

  // Now the prompter can show itself; the password typed into it unlocks the keyring.
  run('dbus-update-activation-environment', [`DISPLAY=${process.env.DISPLAY}`]);
  await submit(driver); // the card keeps what was typed
  const prompt = await until('the unlock prompt', () => promptWindows()[0], 60000).catch(() => null);
  check('登录 asks the keyring to unlock with its own prompt', Boolean(prompt));
  if (prompt) {
    run('xdotool', ['windowactivate', '--sync', prompt]);
    run('xdotool', ['type', '--delay', '30', KEYRING_PASSWORD]);
    run('xdotool', ['key', 'Return']);
  }
  const signedIn = await until('the signed-in frame', () => driver.find('//*[@data-node-id]'), 60000).catch(() => null);
  check('the unlocked keyring signs in', Boolean(signedIn));
  check('the keyring is unlocked', !keyringLocked(collection));

  // Downloads.
  const demo = cloud.state.userByEmail(DEMO.email);
  const root = personalRoot(demo);
  const cut = putFile(cloud.state, root, '断开的下载.bin', Buffer.alloc(256 * 1024, 7), demo);
  const long = putFile(cloud.state, root, `${'长'.repeat(98)}xx.pdf`, '长名字的文件内容', demo);
  const longBytes = Buffer.byteLength(long.name);
  check('the long name is 300 bytes', longBytes === 300, `${longBytes} bytes`);
  await driver.script('location.reload();');
  const download = async (id) => {
    await driver.wait('the row', rowOf(id), 40000);
    await driver.script(`document.querySelector('[data-node-id="${id}"] button.act-download').click();`);
  };

  await fakeControl(cloud, 'POST', '/fail', { route: '/harbex/api/v1/storage/*', drop_after: 64 * 1024, times: 1 });
  await download(cut.id);
  const failedToast = await until('the failure toast', () => driver.find(toast('下载没有完成')), 60000).catch(() => null);
  check('a download the service cuts short is told as a toast', Boolean(failedToast));
  const failedText = failedToast ? await driver.script(`return [...document.querySelectorAll('.toast')].map((t) => t.innerText).join(' | ');`) : '';
  check('in the app\'s words, not the engine\'s', failedText.includes('下载没有完成：网络连接中断') && !/[A-Za-z]{4,}/.test(failedText), failedText);

  await download(long.id);
  const doneToast = await until('the done toast', () => driver.find(toast('已下载')), 60000).catch(() => null);
  check('a finished download is told as a toast', Boolean(doneToast));
  const landed = await until('the long-named file', () => fs.readdirSync(downloads).find((n) => n.endsWith('.pdf') && !n.endsWith('.wkdownload')), 30000).catch(() => null);
  check('the 300-byte name lands, shortened', Boolean(landed) && Buffer.byteLength(landed) <= 244 && landed.startsWith('长长'), String(landed));
  const content = await until('the file complete', () => (landed && fs.readFileSync(path.join(downloads, landed), 'utf8') === '长名字的文件内容') || null, 10000).catch(() => null);
  check('keeping its extension and its content', Boolean(landed) && landed === `${'长'.repeat(80)}.pdf` && Boolean(content), `${landed}: ${landed && fs.readFileSync(path.join(downloads, landed), 'utf8')}`);
  check('no part of the cut download is left', !fs.readdirSync(downloads).some((n) => n.startsWith('断开的下载')), fs.readdirSync(downloads).join(', '));

  // The drawer opened by itself for the new downloads; closed, it leaves the sidebar free.
  const closeDrawer = await driver.find("//*[contains(normalize-space(.),'传输中心')]//button[normalize-space(.)='关闭']");
  if (closeDrawer) await driver.click(closeDrawer);
  await driver.click(await driver.wait('the transfers entry', "//button[contains(@class,'sb-item')][.//*[normalize-space(text())='传输中心']]", 20000));
  await driver.click(await driver.wait('the 下载 filter', "//button[@role='tab'][starts-with(normalize-space(.),'下载')]", 20000));
  const failedRow = await driver.wait('the failed row', "//li[.//*[normalize-space(text())='断开的下载.bin'] and .//*[normalize-space(text())='失败']]", 20000).catch(() => null);
  check('the cut download is a failed row of 传输中心 › 下载', Boolean(failedRow));
  if (failedRow) {
    const rowText = await driver.script(`return [...document.querySelectorAll('li')].find((li) => li.innerText.includes('断开的下载.bin'))?.innerText ?? '';`);
    check('which shows why and no size of what came', rowText.includes('网络连接中断') && !/\d+(\.\d+)?\s*(B|KB|MB)\b/.test(rowText), rowText);
  }
  const doneRow = await driver.wait('the done row', `//li[.//*[normalize-space(text())='${landed}'] and .//*[normalize-space(text())='已完成']]`, 20000).catch(() => null);
  check('the long-named download is a finished row under its shortened name', Boolean(doneRow));
  const png = await driver.screenshot().catch(() => null);
  if (png) fs.writeFileSync(path.join(artifacts, 'desktop-keyring-downloads.png'), Buffer.from(png, 'base64'));

  equal('the page reads no keyring failure at the end', await driver.find(`//*[contains(normalize-space(.),'${LOCKED}')]`), null);
  await driver.close().catch(() => undefined);
  await stop();
}

await runShellSuite('harbex-desktop-keyring-', main);
