// The pages that only a desktop shell offers, in headless Chromium with a scripted bridge: an init
// script stands in for the shell's injected object. The Linux shell cannot mount the drive, so the
// sync section is exercised here with a shell that can; the window frame is checked through the
// User-Agents of the macOS and Windows shells. The page's timers run on Playwright's clock, so the
// 5 s polling is fast-forwarded, never waited for.
/* global window, document, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { eventually, expectAttribute } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const { step, finish } = stepper();
const browser = await launchChromium();

const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Harbex(local) desktop';
const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Harbex(local) desktop';
const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko) Harbex(local) desktop';

// The shell as the page sees it. Every call is counted in window.__shell; the test steers the
// answers through the same object.
const BRIDGE = `(() => {
  const s = (window.__shell = {
    calls: {},
    status: { can_mount: true, connected: true, platform: 'windows', root_path: 'C:\\\\Users\\\\demo\\\\汀岚云盘',
      cache_used: 512 * 1024 * 1024, cache_limit: 2 * 1024 * 1024 * 1024, blockers: [], paused: false },
    conflicts: [
      { id: 'c1', parent: '文档', originalName: '项目计划.md', copyName: '项目计划 (本地).md', nodeId: '1', serverId: 'x' },
      { id: 'c2', parent: '', originalName: '预算.xlsx', copyName: '预算 (本地).xlsx', nodeId: '2', serverId: 'y' },
    ],
    pauseFails: '',
    held: [],
  });
  const count = (name) => (s.calls[name] = (s.calls[name] || 0) + 1);
  const call = (name, fn) => (...args) => { count(name); return Promise.resolve().then(() => fn(...args)); };
  window.__HARBEX_SHELL__ = {
    login: call('login', () => null),
    logout: call('logout', () => null),
    localCapabilities: call('localCapabilities', () => ({ can_mount: true })),
    mountStatus: call('mountStatus', () => JSON.parse(JSON.stringify(s.status))),
    listConflicts: call('listConflicts', () => s.conflicts.slice()),
    resolveConflict: call('resolveConflict', (id) => new Promise((resolve) => s.held.push(() => {
      s.conflicts = s.conflicts.filter((c) => c.id !== id);
      resolve(null);
    }))),
    setSyncPaused: call('setSyncPaused', (paused) => {
      if (s.pauseFails) throw new Error(s.pauseFails);
      s.status.paused = paused;
      return null;
    }),
    openInExplorer: call('openInExplorer', () => null),
    explorerShell: call('explorerShell', () => ({ sidebar: true, drives: false, menu: true })),
    setExplorerShell: call('setExplorerShell', () => null),
    windowAction: call('windowAction', () => null),
    closeAction: call('closeAction', () => 'minimize'),
    setCloseAction: call('setCloseAction', () => null),
    checkUpdate: call('checkUpdate', () => ({ current: '1.0.0', version: '1.0.0', notes: '', available: false })),
  };
})();`;

async function shellPage(userAgent) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, userAgent });
  await context.addInitScript(BRIDGE);
  // The browser holds the service's session cookie, as the gateway holds the shell's token.
  const login = await context.request.post(`${cloud.origin}/harbex/api/v1/auth/email/login`, { data: { email: DEMO.email, password: DEMO.password } });
  assert.equal((await login.json()).code, 0);
  const page = await context.newPage();
  const errors = pageErrors(page);
  return { context, page, errors };
}

const calls = (page, name) => page.evaluate((n) => window.__shell.calls[n] || 0, name);

{
  const { context, page, errors } = await shellPage(LINUX_UA);
  await page.clock.install();
  const chip = page.locator('.sync-card h3 .chip');
  const conflictRow = (id) => page.locator(`[data-conflict-id="${id}"]`);

  await step('#/settings opens the settings page, and a shell that can mount offers 同步', async () => {
    await page.goto(`${cloud.origin}/harbex/#/settings`);
    await page.getByText('个人额度').waitFor();
    await page.screenshot({ path: join(artifacts, 'web-shell-settings-account.png') });
    await page.getByRole('navigation', { name: '设置分类' }).getByRole('button', { name: '同步' }).click();
    await chip.filter({ hasText: '已连接' }).waitFor();
    await page.getByText('C:\\Users\\demo\\汀岚云盘').waitFor();
    await page.getByText('512 MB / 2 GB').waitFor();
    await expectAttribute(page.getByRole('switch', { name: '设备和驱动器' }), 'aria-checked', 'false');
    await page.screenshot({ path: join(artifacts, 'web-shell-sync.png') });
  });

  await step('at 200% zoom (a 720×450 window) every conflict choice stays inside its card', async () => {
    await page.setViewportSize({ width: 720, height: 450 });
    await page.locator('.sync-conflict').first().scrollIntoViewIfNeeded();
    const card = await page.locator('.sync-conflicts').boundingBox();
    const rights = await page.locator('.sync-choices button').evaluateAll((all) => all.map((b) => b.getBoundingClientRect().right));
    assert.ok(rights.length > 0 && rights.every((r) => r <= card.x + card.width), `card ends at ${card.x + card.width}, buttons at ${rights}`);
    await page.screenshot({ path: join(artifacts, 'web-shell-sync-zoom200.png') });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  await step('the status is read every 5 s while the section is shown, and not after leaving it', async () => {
    const first = await calls(page, 'mountStatus');
    await page.clock.runFor(5000);
    await page.waitForFunction((n) => window.__shell.calls.mountStatus === n + 1, first);
    await page.clock.runFor(15000);
    await page.waitForFunction((n) => window.__shell.calls.mountStatus === n + 4, first);
    await page.getByRole('navigation', { name: '设置分类' }).getByRole('button', { name: '通用' }).click();
    await page.getByText('界面与操作').waitFor();
    const left = await calls(page, 'mountStatus');
    await page.clock.runFor(20000);
    assert.equal(await calls(page, 'mountStatus'), left);
    await page.getByRole('navigation', { name: '设置分类' }).getByRole('button', { name: '同步' }).click();
    await chip.filter({ hasText: '已连接' }).waitFor();
  });

  await step('a failed pause puts the status right and shows the shell\'s message', async () => {
    await page.evaluate(() => (window.__shell.pauseFails = '同步驱动没有响应'));
    await page.getByRole('button', { name: '暂停同步' }).click();
    await page.getByText('同步驱动没有响应').waitFor();
    await chip.filter({ hasText: '已连接' }).waitFor();
    await page.getByRole('button', { name: '暂停同步' }).waitFor();
    await page.evaluate(() => (window.__shell.pauseFails = ''));
    await page.getByRole('button', { name: '暂停同步' }).click();
    await chip.filter({ hasText: '已暂停' }).waitFor();
    await page.clock.runFor(5000);
    await page.getByRole('button', { name: '继续同步' }).waitFor();
    await page.getByText('同步已暂停。正在下载的文件会完成，还没下载到这台电脑的文件暂时打不开。').waitFor();
  });

  await step('resolving one conflict disables only its row', async () => {
    await conflictRow('c1').getByRole('button', { name: '留本地' }).click();
    await page.waitForFunction(() => window.__shell.held.length === 1);
    for (const name of ['留本地', '留云端', '两边都留']) {
      await eventually(async () => assert.equal(await conflictRow('c1').getByRole('button', { name }).isDisabled(), true, `c1 ${name}`));
      await eventually(async () => assert.equal(await conflictRow('c2').getByRole('button', { name }).isDisabled(), false, `c2 ${name}`));
    }
    await page.screenshot({ path: join(artifacts, 'web-shell-sync-conflicts.png') });
    await page.evaluate(() => window.__shell.held.shift()());
    await conflictRow('c1').waitFor({ state: 'detached' });
    await conflictRow('c2').waitFor();
  });

  await step('the shell\'s "sync" command opens the section from another page', async () => {
    await page.locator('.sidebar').getByRole('button', { name: '我的文件' }).click();
    await page.locator('[data-node-id]').first().waitFor();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('harbex-shell-command', { detail: { cmd: 'sync' } })));
    await chip.waitFor();
  });

  await step('the Linux shell draws no caption bar and marks nothing', async () => {
    assert.equal(await page.locator('.window-caption').count(), 0);
    assert.equal(await page.evaluate(() => document.body.className), '');
    assert.deepEqual(errors, []);
  });
  await context.close();
}

{
  const { context, page, errors } = await shellPage(MAC_UA);
  await step('the macOS shell marks the body and leaves room for the system buttons', async () => {
    await page.goto(`${cloud.origin}/harbex/`);
    await page.locator('.sidebar').waitFor();
    assert.equal(await page.evaluate(() => document.body.classList.contains('shell-mac')), true);
    assert.equal(await page.locator('.window-caption').count(), 0);
    const pad = await page.locator('.sb-brand').evaluate((el) => getComputedStyle(el).paddingLeft);
    assert.equal(pad, '78px');
    await page.screenshot({ path: join(artifacts, 'web-shell-mac.png') });
    assert.deepEqual(errors, []);
  });
  await context.close();
}

{
  const { context, page, errors } = await shellPage(WINDOWS_UA);
  await step('the Windows shell draws its own caption bar whose buttons reach the shell', async () => {
    await page.goto(`${cloud.origin}/harbex/`);
    await page.locator('.sidebar').waitFor();
    const caption = page.locator('.window-caption');
    assert.equal(Math.round((await caption.boundingBox()).height), 36);
    for (const name of ['最小化', '最大化', '关闭']) await caption.getByRole('button', { name }).click();
    assert.equal(await calls(page, 'windowAction'), 3);
    assert.equal(await page.evaluate(() => document.body.className), '');
    await page.screenshot({ path: join(artifacts, 'web-shell-windows.png') });
    assert.deepEqual(errors, []);
  });

  await step('the close question saves the choice and closes the window by it', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('harbex-close-prompt')));
    const dialog = page.getByRole('dialog', { name: '关闭窗口' });
    await dialog.waitFor();
    await page.screenshot({ path: join(artifacts, 'web-shell-close-prompt.png') });
    await dialog.getByRole('button', { name: '最小化到托盘' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await calls(page, 'setCloseAction'), 1);
    assert.equal(await calls(page, 'windowAction'), 4);
  });
  await context.close();
}

await browser.close();
await cloud.close();
process.exit(finish());
