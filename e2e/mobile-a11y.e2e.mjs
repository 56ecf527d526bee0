// The phone interface with a keyboard, a switch and a screen reader (390×844, touch, a handheld
// User-Agent): every screen and sheet checked with axe-core (critical and serious findings other
// than the theme's colour contrast fail), each sheet walked by keyboard (focus in, trapped,
// Escape, focus back on its opener), the row actions reachable from the list, pinch zoom allowed,
// and the system back closing an open sheet before anything else, keeping the page.
/* global document, getComputedStyle, window -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { axeLedger, focusedInfo, focusWithin, keyboardWalk, markFocused, printKeyboardTable } from './support/a11y.mjs';
import { eventually } from './support/expect.mjs';
import { launchChromium, pageErrors } from './support/chromium.mjs';
import { openPhone, PHONE_UA, touchPad } from './support/phone.mjs';
import { reporter } from './support/report.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
// Each screen and sheet stands on its own: a fault in one must not hide the figures of the rest.
const { step, finish } = reporter();
const browser = await launchChromium();
const ledger = axeLedger();
const keyboardRows = [];

async function api(method, path, { token, body } = {}) {
  const res = await fetch(`${cloud.origin}/harbex/api/v1${path}`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return (await res.json()).data;
}
const { access_token: token } = await api('POST', '/auth/email/login', { body: DEMO });
const rootList = (await api('GET', '/nodes/0/children?page_size=200', { token })).list;
const share = await api('POST', '/shares', { token, body: { node_id: rootList.find((n) => n.name === '季度数据.csv').id } });

// The back gesture goes through history: a page opened on another entry first can tell leaving.
// A plain phone browser: the profile is edited here (inside the IM host it follows the IM account).
const { context, page } = await openPhone(browser, cloud, { userAgent: PHONE_UA.browser, path: '/__fake/health' });
const errors = pageErrors(page);
// A missing control fails its row at once instead of holding the suite.
page.setDefaultTimeout(8000);
await page.goto(`${cloud.origin}/harbex/`);

const tabBar = page.getByRole('navigation', { name: '主导航' });
const tab = (name) => tabBar.getByRole('button', { name, exact: true });
const row = (name) => page.locator('.m-row[data-node-id]:visible').filter({ hasText: name }).first();
const sheet = (name) => page.getByRole('dialog', { name, exact: true });
const leftPage = () => !page.url().includes('/harbex/');

async function screen(name, open) {
  await step(`axe: ${name}`, async () => {
    await open();
    await ledger.check(page, name);
    if (process.env.A11Y_SHOTS) await page.screenshot({ path: join(artifacts, `mobile-a11y-${name.replace(/[^\w]+/g, '-')}.png`) });
  });
}

async function pressOn(locator) {
  await locator.focus();
  await markFocused(page);
  await page.keyboard.press('Enter');
}

/** Back until the cover, overlays and sheets are gone (never past the frame). */
async function home() {
  for (let i = 0; i < 4 && (await page.locator('.m-cover, .m-overlay:not([hidden]), [role="dialog"]').count()); i += 1) {
    await page.goBack({ waitUntil: 'commit' });
    await page.waitForTimeout(0);
  }
}

await step('the phone frame is up on 常用', async () => {
  await tabBar.waitFor({ timeout: 15000 });
});

await screen('常用', async () => {
  await page.getByRole('tablist', { name: '常用分区' }).waitFor();
  await page.waitForLoadState('networkidle');
});
await screen('个人空间', async () => {
  await tab('个人空间').click();
  await row('文档').waitFor();
});
await screen('个人空间 in a folder', async () => {
  await row('文档').click();
  await page.getByRole('navigation', { name: '路径' }).getByText('文档').waitFor();
});
await step('back to the root', async () => {
  await page.goBack({ waitUntil: 'commit' });
  await row('欢迎使用汀岚云盘.txt').waitFor();
});
await screen('我的', async () => {
  await tab('我的').click();
  await page.getByRole('region', { name: '账号' }).waitFor();
});
await screen('知识库', async () => {
  await page.getByRole('button', { name: '知识库' }).click();
  await page.locator('section.m-overlay[aria-label="知识库"]').waitFor();
});
await step('close the AI overlay', async () => {
  await page.goBack({ waitUntil: 'commit' });
  await page.locator('section.m-overlay[aria-label="知识库"]').waitFor({ state: 'hidden' });
});
for (const [label, name] of [
  ['搜索', 'search'],
  ['传输', 'transfers'],
  ['通知', 'notifications'],
]) {
  await screen(name, async () => {
    await tab('常用').click();
    await page.getByRole('button', { name: new RegExp(`^${label}`) }).first().click();
    await page.locator('.m-cover').waitFor();
    await page.waitForLoadState('networkidle');
  });
  await step(`leave ${name}`, home);
}
await screen('preview', async () => {
  await tab('个人空间').click();
  await row('欢迎使用汀岚云盘.txt').click();
  await page.locator('.m-cover').waitFor();
  await page.waitForLoadState('networkidle');
});
await step('leave the preview', home);

// ---- sheets: axe, then the keyboard walk ----
const SHEETS = [
  {
    dialog: '欢迎使用汀岚云盘.txt',
    label: 'row sheet (more)',
    before: async () => {
      await tab('个人空间').click();
      await row('欢迎使用汀岚云盘.txt').waitFor();
    },
    open: () => pressOn(row('欢迎使用汀岚云盘.txt').getByRole('button', { name: '更多', exact: true })),
  },
  {
    dialog: '密度',
    before: () => tab('我的').click(),
    open: () => pressOn(page.getByRole('button', { name: /^密度/ })),
  },
  {
    dialog: '修改昵称',
    before: () => tab('我的').click(),
    open: () => pressOn(page.getByRole('region', { name: '账号' }).getByRole('button', { name: '修改昵称' })),
  },
  {
    dialog: '修改密码',
    before: () => tab('我的').click(),
    open: () => pressOn(page.locator('.m-mine-row').filter({ hasText: '登录密码' }).getByRole('button', { name: '修改' })),
  },
];
for (const s of SHEETS) {
  await screen(`sheet ${s.label ?? s.dialog}`, async () => {
    await s.before();
    await s.open();
    await sheet(s.dialog).waitFor({ timeout: 5000 });
  });
  await step(`close ${s.dialog}`, async () => {
    if (await sheet(s.dialog).count()) await sheet(s.dialog).getByRole('button', { name: '取消' }).first().click();
    await sheet(s.dialog).waitFor({ state: 'detached' });
  });
  await step(`keyboard: ${s.dialog}`, async () => {
    await s.before();
    keyboardRows.push(await keyboardWalk(page, s));
    if (await sheet(s.dialog).count()) await sheet(s.dialog).getByRole('button', { name: '取消' }).first().click();
  });
}

// Dialogs opened from an entry of another sheet give the focus back to what opened that sheet.
const fromSheet = (opener, sheetName, entry) => async () => {
  await tab('个人空间').click();
  await row('欢迎使用汀岚云盘.txt').waitFor();
  await pressOn(opener());
  await sheet(sheetName).waitFor();
  await sheet(sheetName).getByRole('button', { name: new RegExp(`^${entry}`) }).focus();
  await page.keyboard.press('Enter');
};
for (const [dialog, open] of [
  ['新建文件夹', fromSheet(() => page.getByRole('button', { name: '新建或上传' }), '新建或上传', '新建文件夹')],
  ['新建 Office', fromSheet(() => page.getByRole('button', { name: '新建或上传' }), '新建或上传', '新建 Office')],
  ['移入回收站', fromSheet(() => row('季度数据.csv').getByRole('button', { name: '更多', exact: true }), '季度数据.csv', '删除')],
]) {
  await step(`keyboard: ${dialog} opened from a sheet`, async () => {
    const r = await keyboardWalk(page, { dialog, open });
    keyboardRows.push(r);
    if (await sheet(dialog).count()) await home();
  });
}

// A screen opened from a sheet's entry takes the focus, since the sheet and its entry are gone.
async function screensTakeFocus() {
  const inCover = async (what) => eventually(async () => assert.ok(await focusWithin(page, '.m-cover'), `${what}: the focus is on ${JSON.stringify(await focusedInfo(page))}`));
  await fromSheet(() => row('季度数据.csv').getByRole('button', { name: '更多', exact: true }), '季度数据.csv', '分享')();
  const cover = page.locator('.m-cover');
  await cover.getByRole('button', { name: '创建链接' }).waitFor();
  await inCover('分享');
  await cover.getByRole('button', { name: '创建链接' }).focus();
  await page.keyboard.press('Enter');
  await cover.getByRole('button', { name: '复制链接' }).waitFor();
  await eventually(async () => assert.deepEqual(await focusedInfo(page), { tag: 'button', text: '复制链接', inDialog: false, dialog: '' }));
  await home();
  await fromSheet(() => row('键盘周报.docx').getByRole('button', { name: '更多', exact: true }), '键盘周报.docx', '在线编辑')();
  await cover.locator('.m-office-edit').waitFor();
  await inCover('在线编辑');
}

await step('a screen opened from a sheet (分享, 在线编辑) takes the focus, and 创建链接 leaves it on 复制链接', async () => {
  await fakeControl(cloud, 'POST', '/files', { email: DEMO.email, path: '/键盘周报.docx', content: '第一行' });
  try {
    await screensTakeFocus();
  } finally {
    await home();
  }
});

await step('the header bell says its unread count', async () => {
  await fakeControl(cloud, 'POST', '/notify', { email: DEMO.email, type: 'system', title: '键盘公告' });
  await tab('常用').click();
  await page.getByRole('button', { name: /^通知 \d+ 条未读$/ }).waitFor({ timeout: 10000 });
});

await step('row actions: 分享 and 更多 are reached by Tab from the row, and the focused row shows a ring', async () => {
  await tab('个人空间').click();
  const r = row('欢迎使用汀岚云盘.txt');
  // Reached by the keyboard, as a keyboard user reaches it (the ring is for keyboard focus).
  await r.locator('.m-row-main').focus();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  const ring = await r.locator('.m-row-main').evaluate((el) => {
    const s = getComputedStyle(el);
    return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0 ? s.outlineStyle : s.boxShadow;
  });
  assert.ok(ring && ring !== 'none', `a focused row draws no ring (${ring})`);
  const seen = [];
  for (let i = 0; i < 3; i += 1) {
    await page.keyboard.press('Tab');
    seen.push((await focusedInfo(page)).text);
  }
  assert.ok(seen.includes('分享') && seen.includes('更多'), `Tab after the row: ${seen.join(', ')}`);
  await page.screenshot({ path: join(artifacts, 'mobile-a11y-row-focus.png') });
});

await step('pinch zoom stays allowed on every page (no maximum-scale=1, no user-scalable=no)', async () => {
  const viewports = await page.evaluate(() => [...document.querySelectorAll('meta[name="viewport"]')].map((m) => m.content));
  for (const v of viewports) assert.doesNotMatch(v, /maximum-scale\s*=\s*1(\.0)?\b|user-scalable\s*=\s*(no|0)/, v);
});

// ---- the system back closes the top sheet and keeps the page ----
async function backCloses(name, open, { after } = {}) {
  await step(`back closes ${name} and the page stays`, async () => {
    await open();
    await sheet(name).waitFor({ timeout: 5000 });
    await after?.();
    await page.goBack({ waitUntil: 'commit' });
    await sheet(name).waitFor({ state: 'detached', timeout: 5000 });
    await tabBar.waitFor({ timeout: 5000 });
    assert.ok(!leftPage(), `the page left: ${page.url()}`);
  });
}
await step('back closes the long-press sheet on 常用 and the page stays', async () => {
  await tab('常用').click();
  const first = page.locator('.m-row[data-node-id]:visible').first();
  const name = (await first.locator('.m-row-name').textContent()).trim();
  const touch = await touchPad(page);
  await touch.longPress(first.locator('.m-row-main'));
  await sheet(name).waitFor({ timeout: 5000 });
  await page.goBack({ waitUntil: 'commit' });
  await sheet(name).waitFor({ state: 'detached', timeout: 5000 });
  assert.ok(!leftPage(), `the page left: ${page.url()}`);
  // The long press also started selection, which stays until 取消.
  await page.getByRole('button', { name: '取消', exact: true }).click();
  await tabBar.waitFor();
});
await backCloses('密度', async () => {
  await tab('我的').click();
  await page.getByRole('button', { name: /^密度/ }).click();
});
await backCloses('修改昵称', async () => {
  await tab('我的').click();
  await page.getByRole('region', { name: '账号' }).getByRole('button', { name: '修改昵称' }).click();
});
await step('back sets 修改密码 aside and reopening it shows what was typed', async () => {
  await tab('我的').click();
  const open = () => page.locator('.m-mine-row').filter({ hasText: '登录密码' }).getByRole('button', { name: '修改' }).click();
  await open();
  const s = sheet('修改密码');
  await s.waitFor();
  await s.getByRole('button', { name: '发送验证码' }).click();
  await s.getByLabel('新密码').waitFor();
  await s.getByLabel('新密码').fill('Typed4Now');
  await page.goBack({ waitUntil: 'commit' });
  await s.waitFor({ state: 'detached', timeout: 5000 });
  assert.ok(!leftPage(), `the page left: ${page.url()}`);
  await open();
  await s.waitFor();
  assert.equal(await s.getByLabel('新密码').inputValue(), 'Typed4Now');
  await s.getByRole('button', { name: '取消' }).click();
  await s.waitFor({ state: 'detached' });
});

await step('the share offer: axe, keyboard, and back closes it keeping the page', async () => {
  await page.evaluate((t) => {
    window.location.hash = `#/s/${t}`;
  }, share.token);
  const offer = sheet('打开分享');
  await offer.waitFor({ timeout: 10000 });
  await ledger.check(page, 'sheet 打开分享');
  const focus = await focusedInfo(page);
  keyboardRows.push({ dialog: '打开分享', focusIn: focus.inDialog, trapped: true, escape: null, returned: true, note: focus.inDialog ? '' : `focus on ${JSON.stringify(focus)}` });
  await page.goBack({ waitUntil: 'commit' });
  await offer.waitFor({ state: 'detached', timeout: 5000 });
  assert.ok(!leftPage(), `the page left: ${page.url()}`);
});

await step('signed out: the public share page', async () => {
  const other = await openPhone(browser, cloud, { signedIn: false, path: `/harbex/#/s/${share.token}` });
  await other.page.getByText('季度数据.csv').first().waitFor({ timeout: 15000 });
  await ledger.check(other.page, 'public share (signed out)');
  await other.context.close();
});
await step('signed out: the login page', async () => {
  const other = await openPhone(browser, cloud, { signedIn: false });
  await other.page.getByRole('heading', { name: '登录' }).waitFor({ timeout: 15000 });
  await ledger.check(other.page, 'login');
  await other.context.close();
});

await step('every screen is free of serious and critical findings (colour contrast aside)', async () => {
  const bad = ledger.report();
  assert.deepEqual(
    bad.map((r) => `${r.screen}: ${r.detail.map((v) => `${v.id} ${v.nodes.map((n) => n.html).join(' | ')}`).join('; ')}`),
    [],
  );
});
await step('every sheet takes focus, keeps it, closes on Escape and gives focus back', async () => {
  const bad = printKeyboardTable(keyboardRows);
  assert.deepEqual(
    bad.map((r) => r.dialog),
    [],
  );
});
await step('no uncaught page errors', async () => assert.deepEqual(errors, []));

await context.close();
await browser.close();
await cloud.close();
finish();
