// The mobile frame in headless Chromium as a phone: signing in through the login card in a plain
// mobile browser, the automatic IM sign-in inside the IM host, a public share link with and
// without a session, the device-kept theme across a reload, the system back gesture stepping
// back through a dialog, a screen, an overlay and a folder before the page is left, a realtime
// event reloading the files pane, the offline banner, and lists that stay readable offline and
// reload when the connection returns.
/* global window, document, getComputedStyle -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { openPhone, PHONE_UA } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { eventually, expectCount } from './support/expect.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const { step, finish } = stepper();
const browser = await launchChromium();
const fakeTreeNames = async () => (await control('GET', `/tree?email=${encodeURIComponent(DEMO.email)}`)).list.filter((n) => !n.trashed).map((n) => n.path);
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-frame-${name}.png`) });

const tabBar = (page) => page.getByRole('navigation', { name: '主导航' });
const tab = (page, name) => tabBar(page).getByRole('button', { name, exact: true });
const row = (page, name) => page.locator('.m-row[data-node-id]').filter({ hasText: name }).first();

// The IM client's native object: it answers the shim's calls, and the authorisation code request
// with the code the test issued for the account signed in to the IM client. Its downloader saves
// to the folder it offers: a file named with "慢" reports half its bytes and never ends, one named
// with "满" fails as a full disk would, and any other reports its bytes and ends.
const imClient = (code) => `(() => {
  const im = (window.__im = { requests: [] });
  const reply = (message) => setTimeout(() => window.__vexilJSSDK__.resolve(JSON.stringify(message)), 0);
  const answer = (requestId, data) => reply({ requestId, code: 0, data, message: '' });
  const progress = (requestId, receivedBytes, totalBytes) =>
    setTimeout(() => window.__vexilJSSDK__.emit(JSON.stringify({ name: 'downloadFileProgress', data: { requestId, receivedBytes, totalBytes } })), 0);
  window.VexilJSSDK = {
    postMessage(text) {
      const request = JSON.parse(text);
      im.requests.push(request);
      const { method, requestId, params } = request;
      if (method === 'getAuthCode') return answer(requestId, { authorizationCode: ${JSON.stringify(code)} });
      if (method === 'chooseDirectory') return answer(requestId, { directoryPath: '/sdcard/Download' });
      if (method !== 'downloadFile') return answer(requestId, {});
      const name = String(params.fileName);
      if (name.includes('满')) return reply({ requestId, code: 5001, data: null, message: '存储空间不足' });
      progress(requestId, 5, 10);
      if (!name.includes('慢')) setTimeout(() => answer(requestId, {}), 50);
    },
  };
})();`;

async function api(method, path, { token, body } = {}) {
  const res = await fetch(`${cloud.origin}/harbex/api/v1${path}`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await res.json();
  assert.equal(json.code, 0, `${method} ${path}: ${json.message}`);
  return json.data;
}

const { access_token: token } = await api('POST', '/auth/email/login', { body: DEMO });
const rootList = (await api('GET', '/nodes/0/children?page_size=200', { token })).list;
const sharedFile = rootList.find((n) => n.name === '季度数据.csv');
const share = await api('POST', '/shares', { token, body: { node_id: sharedFile.id } });

await step('a plain mobile browser signed out: the login card with its own styles, then the frame', async () => {
  const { context, page } = await openPhone(browser, cloud, { signedIn: false });
  const errors = pageErrors(page);
  await page.getByRole('heading', { name: '登录' }).waitFor({ timeout: 15000 });
  const submit = page.getByRole('button', { name: '登录', exact: true });
  const look = await submit.evaluate((el) => ({ bg: getComputedStyle(el).backgroundColor, width: el.getBoundingClientRect().width }));
  assert.notEqual(look.bg, 'rgba(0, 0, 0, 0)', 'the submit button has no style');
  assert.ok(look.width > 300, `the submit button is ${look.width} px wide`);
  await shot(page, 'login');
  await page.getByPlaceholder('name@company.com').fill(DEMO.email);
  await page.getByPlaceholder('输入密码').fill(DEMO.password);
  await submit.click();
  await tabBar(page).waitFor({ timeout: 15000 });
  assert.equal(await page.getByRole('dialog').count(), 0, 'a dialog flashed after the sign-in');
  await shot(page, 'home');
  assert.deepEqual(errors, []);
  await context.close();
});

await step('the theme is kept on the device and applied before the first render after a reload', async () => {
  const { context, page } = await openPhone(browser, cloud);
  await tabBar(page).waitFor({ timeout: 15000 });
  await page.evaluate(() => window.localStorage.setItem('harbex_mobile_theme', 'dark'));
  await page.reload();
  await tabBar(page).waitFor({ timeout: 15000 });
  const theme = await page.evaluate(() => ({
    dark: document.body.classList.contains('dark'),
    meta: document.querySelector('meta[name="theme-color"]')?.getAttribute('content'),
    scheme: document.documentElement.style.colorScheme,
    bg: getComputedStyle(document.body).backgroundColor,
  }));
  assert.deepEqual(theme, { dark: true, meta: '#191c1a', scheme: 'dark', bg: 'rgb(25, 28, 26)' });
  await shot(page, 'dark');
  await context.close();
});

await step('inside the IM host the page signs in by itself with the IM client\'s code', async () => {
  const { code } = await control('POST', '/im/codes', { email: DEMO.email });
  const { context, page } = await openPhone(browser, cloud, { userAgent: PHONE_UA.android, signedIn: false, init: [imClient(code)] });
  await tabBar(page).waitFor({ timeout: 20000 });
  const logins = (await control('GET', '/im/logins')).list;
  assert.deepEqual(logins.map((l) => [l.kind, l.ok ?? null]), [['start', null], ['exchange', true]]);
  // Only the IM client's stand-in held the code; the page reloaded after the exchange.
  assert.equal(await page.evaluate(() => window.location.search), '');
  await shot(page, 'im-home');
  await context.close();
});

await step('inside the IM host the phone’s 下载 filter shows the downloads it started: done, failed and in progress, each bar named', async () => {
  for (const name of ['下完.txt', '下慢.txt', '下满.txt']) await control('POST', '/files', { email: DEMO.email, path: `/下载试/${name}`, content: name });
  const { code } = await control('POST', '/im/codes', { email: DEMO.email });
  const { context, page } = await openPhone(browser, cloud, { userAgent: PHONE_UA.android, signedIn: false, init: [imClient(code)] });
  await tab(page, '个人空间').click();
  await row(page, '下载试').click();
  for (const name of ['下完.txt', '下慢.txt', '下满.txt']) {
    await row(page, name).getByRole('button', { name: '更多', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name }).getByRole('button', { name: '下载', exact: true }).click();
    await page.getByRole('dialog', { name }).waitFor({ state: 'detached' });
  }
  await page.goBack();
  await tab(page, '常用').click();
  await page.getByRole('button', { name: /^传输/ }).first().click();
  await page.getByRole('radio', { name: '下载' }).click();
  const lines = page.locator('.m-transfer');
  const shown = async () => Object.fromEntries(await lines.evaluateAll((rows) => rows.map((r) => [r.querySelector('.m-transfer-name').textContent, [r.querySelector('.m-transfer-line').textContent, r.querySelector('[role="progressbar"]').getAttribute('aria-label')]])));
  // The running row's line ends with its speed, which its first report cannot tell yet.
  await eventually(async () => {
    const rows = await shown();
    assert.deepEqual(Object.keys(rows).sort(), ['下完.txt', '下慢.txt', '下满.txt']);
    assert.deepEqual(rows['下完.txt'], ['已完成 · 10 B / 10 B', '下完.txt 的进度']);
    assert.match(rows['下慢.txt'][0], /^5 B \/ 10 B( · |$)/);
    assert.equal(rows['下慢.txt'][1], '下慢.txt 的进度');
    assert.deepEqual(rows['下满.txt'], ['存储空间不足', '下满.txt 的进度']);
  });
  await page.getByRole('radio', { name: '全部' }).click();
  await expectCount(lines, 3);
  await shot(page, 'im-downloads');
  await context.close();
});

await step('a share link without a session shows the public share page, not the login', async () => {
  const { context, page } = await openPhone(browser, cloud, { signedIn: false, path: `/harbex/#/s/${share.token}` });
  await page.getByText('季度数据.csv').first().waitFor({ timeout: 15000 });
  assert.equal(await page.getByRole('heading', { name: '登录' }).count(), 0);
  await shot(page, 'public-share');
  await context.close();
});

await step('a share link with a session opens the frame with the offer, and the address forgets the link', async () => {
  const { context, page } = await openPhone(browser, cloud, { path: `/harbex/#/s/${share.token}` });
  const offer = page.getByRole('dialog', { name: '打开分享' });
  await offer.waitFor({ timeout: 15000 });
  await offer.getByText('季度数据.csv').waitFor();
  assert.equal(await page.evaluate(() => window.location.hash), '');
  await tabBar(page).waitFor();
  await shot(page, 'offer');
  await offer.getByRole('button', { name: '取消' }).click();
  await offer.waitFor({ state: 'detached' });
  await context.close();
});

await step('查看 on the offer opens the share in the overlay; 返回列表 goes to the received list', async () => {
  const { context, page } = await openPhone(browser, cloud, { path: `/harbex/#/s/${share.token}` });
  const offer = page.getByRole('dialog', { name: '打开分享' });
  await offer.getByRole('button', { name: '查看' }).click({ timeout: 15000 });
  const overlay = page.locator('section.m-overlay[aria-label="资源分享"]');
  await overlay.getByRole('button', { name: '返回列表' }).click();
  await overlay.getByRole('radio', { name: '共享给我', checked: true }).waitFor();
  await shot(page, 'offer-back-to-list');
  await context.close();
});

await step('the back gesture closes a dialog, the preview, the overlay, the folder, and then leaves the page', async () => {
  const { context, page } = await openPhone(browser, cloud, { userAgent: PHONE_UA.android, path: '/__fake/health' });
  await page.goto(`${cloud.origin}/harbex/`);
  await tabBar(page).waitFor({ timeout: 15000 });
  await tab(page, '个人空间').click();
  await row(page, '文档').click();
  await page.getByRole('navigation', { name: '路径' }).getByText('文档').waitFor();
  await row(page, '会议纪要.txt').click();
  const screen = page.locator('.m-cover');
  await screen.waitFor();
  await screen.getByRole('button', { name: '更多' }).click();
  await page.getByRole('dialog').getByRole('button', { name: /^删除/ }).click();
  const ask = page.locator('.m-sheet.m-confirm');
  await ask.waitFor();
  await shot(page, 'back-dialog');

  await page.goBack({ waitUntil: 'commit' });
  await ask.waitFor({ state: 'detached' });
  assert.equal(await screen.count(), 1, 'the screen closed with the dialog');
  assert.ok((await fakeTreeNames()).includes('/文档/会议纪要.txt'), 'the refused question deleted the file');
  await page.goBack({ waitUntil: 'commit' });
  await screen.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '知识库' }).click();
  const overlay = page.locator('section.m-overlay[aria-label="知识库"]');
  await overlay.waitFor();
  await page.goBack({ waitUntil: 'commit' });
  await overlay.waitFor({ state: 'hidden' });
  assert.ok(await page.getByRole('navigation', { name: '路径' }).getByText('文档').isVisible(), 'the folder closed with the overlay');
  await page.goBack({ waitUntil: 'commit' });
  await row(page, '文档').waitFor();
  await page.goBack();
  await page.waitForURL((url) => url.pathname === '/__fake/health', { timeout: 10000 });
  await context.close();
});

await step('a realtime node.created reloads the files pane; going offline shows the banner', async () => {
  const { context, page } = await openPhone(browser, cloud);
  await tabBar(page).waitFor({ timeout: 15000 });
  await tab(page, '个人空间').click();
  await row(page, '文档').waitFor();
  const made = await control('POST', '/files', { email: DEMO.email, path: '/实时到达.txt', content: 'hi' });
  await control('POST', '/event', { email: DEMO.email, event: 'node.created', data: { node_id: made.id ?? '', parent_id: '0' } });
  await row(page, '实时到达.txt').waitFor({ timeout: 10000 });
  assert.equal(await page.getByText('当前没有网络，已打开的列表仍可查看').count(), 0);
  await page.evaluate(() => window.__setOnline(false));
  await page.getByText('当前没有网络，已打开的列表仍可查看').waitFor();
  await shot(page, 'offline');
  await page.evaluate(() => window.__setOnline(true));
  await page.getByText('当前没有网络，已打开的列表仍可查看').waitFor({ state: 'detached' });
  await context.close();
});

await step('offline, folders already opened keep their rows; a folder that failed and the open one reload when the connection returns', async () => {
  const { context, page } = await openPhone(browser, cloud);
  await tabBar(page).waitFor({ timeout: 15000 });
  await tab(page, '个人空间').click();
  await row(page, '文档').click();
  await row(page, '项目计划.md').waitFor();
  await page.goBack({ waitUntil: 'commit' });
  await row(page, '季度数据.csv').waitFor();
  await context.setOffline(true);
  await page.evaluate(() => window.__setOnline(false));
  await page.getByText('当前没有网络，已打开的列表仍可查看').waitFor();
  const failed = page.getByRole('button', { name: '重试' });
  // Back into 文档 and out again: each listing fails, and each keeps the rows it had.
  await row(page, '文档').click();
  await page.getByRole('navigation', { name: '路径' }).getByText('文档').waitFor();
  await row(page, '项目计划.md').waitFor();
  await page.goBack({ waitUntil: 'commit' });
  await row(page, '季度数据.csv').waitFor();
  await row(page, '图片').waitFor();
  // The kept rows say they are the last listing; the failure itself never takes their place.
  await page.getByText('无法连接云盘服务，显示的是上次打开时的内容').waitFor();
  assert.equal(await page.getByText('网络连接失败，请检查网络后重试').count(), 0, 'a list opened before was replaced by the failure');
  await shot(page, 'offline-kept');
  // A folder never opened has nothing to keep: it says why, and comes back by itself.
  await row(page, '图片').click();
  await page.getByText('网络连接失败，请检查网络后重试').waitFor();
  const made = await control('POST', '/files', { email: DEMO.email, path: '/图片/离线时上传.png', content: 'png' });
  assert.ok(made, 'the service did not take the file');
  await context.setOffline(false);
  await page.evaluate(() => window.__setOnline(true));
  await row(page, '离线时上传.png').waitFor({ timeout: 10000 });
  assert.equal(await failed.count(), 0);
  await context.close();
});

await browser.close();
await cloud.close();
process.exit(finish());
