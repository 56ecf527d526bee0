// A public share link opened in a plain phone browser without a session, in headless Chromium
// with touch: "保存到我的文件" brings up the e-mail sign-in card over the share (not the IM sign-in,
// which cannot come back to a plain browser), and once signed in the save goes on into the
// visitor's own drive.
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { openPhone, PHONE_UA } from './support/phone.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree, serviceAs } from './support/servers.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const { step, finish } = stepper();
const browser = await launchChromium();
const shot = (page, name) => page.screenshot({ path: join(artifacts, `mobile-public-share-${name}.png`) });
const LILEI = { email: 'lilei@harbex.test', password: 'team2024' };

await fakeControl(cloud, 'POST', '/files', { email: DEMO.email, path: '/外发/方案.txt', content: '方案正文' });
const nodeId = (await fakeTree(cloud, DEMO.email)).find((n) => n.path === '/外发/方案.txt').id;
const share = await serviceAs(cloud)('POST', '/shares', { node_id: nodeId, perm: 5, allow_download: true, internal_only: false });

const { context, page } = await openPhone(browser, cloud, { userAgent: PHONE_UA.browser, signedIn: false, path: `/harbex/#/s/${share.token}` });
const errors = pageErrors(page);
const away = [];
page.on('framenavigated', (frame) => {
  if (frame === page.mainFrame() && !frame.url().startsWith(cloud.origin)) away.push(frame.url());
});

await step('without a session, 保存到我的文件 shows the e-mail sign-in over the share', async () => {
  await page.locator('.m-pub-name').filter({ hasText: '方案.txt' }).waitFor({ timeout: 15000 });
  await page.getByRole('button', { name: '保存到我的文件' }).click();
  const card = page.getByRole('dialog', { name: '登录后保存' });
  await card.getByRole('button', { name: '登录', exact: true }).waitFor();
  await shot(page, 'login');
  assert.deepEqual(away, [], 'the page went to another sign-in');
  assert.match(page.url(), new RegExp(`#/s/${share.token}$`));
});

await step('after signing in, the folder picker opens and the share lands in the visitor’s drive', async () => {
  const card = page.getByRole('dialog', { name: '登录后保存' });
  await card.getByPlaceholder('name@company.com').fill(LILEI.email);
  await card.locator('input[type="password"]').fill(LILEI.password);
  await card.getByRole('button', { name: '登录', exact: true }).click();
  const picker = page.getByRole('dialog', { name: '保存到' });
  await picker.getByRole('button', { name: '选这里' }).waitFor({ timeout: 15000 });
  await card.waitFor({ state: 'detached' });
  await picker.getByRole('button', { name: '选这里' }).click();
  await page.getByRole('status').filter({ hasText: '已保存到我的文件' }).waitFor();
  await shot(page, 'saved');
  assert.ok((await fakeTree(cloud, LILEI.email)).find((n) => n.path === '/方案.txt'), 'the file is not in the visitor’s drive');
});

assert.deepEqual(errors, []);
await context.close();
await browser.close();
await cloud.close();
finish();
