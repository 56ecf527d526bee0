// Collaborators and team spaces in headless Chromium against the fake cloud service: the demo
// user gives a colleague "可下载" on a folder through the organisation picker; the colleague, in a
// second browser, finds it in the sidebar's "协作" list and downloads a file with its bytes;
// lowering the tier to "仅查看" takes the download away (in the list and at the service), and
// removing the colleague takes the folder away. A space manager adds a member and a department
// grant from the toolbar's "成员与授权"; the member then sees the space and, as a viewer, no
// manage controls.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium, pageErrors, stepper } from './support/chromium.mjs';
import { expectText } from './support/expect.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const LILEI = { email: 'lilei@harbex.test', password: 'team2024' };
const WANG = { email: 'wangqiang@harbex.test', password: 'team2024' };
const PLAN = '合作方案：第一阶段完成接口，第二阶段联调。\n';

await control('POST', '/files', { email: DEMO.email, path: '/合作资料/方案.txt', content: PLAN });

const api = `${cloud.origin}/harbex/api/v1`;
async function serviceCall(method, path, token, body) {
  const res = await fetch(`${api}${path}`, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return res.json();
}
const tokenOf = async ({ email, password }) => (await serviceCall('POST', '/auth/email/login', null, { email, password })).data.access_token;

const { step, finish } = stepper();
const browser = await launchChromium();
const shot = (p, name) => p.screenshot({ path: join(artifacts, `web-collaborators-${name}.png`) });
const toastOn = (p, text) => p.locator('.toast').filter({ hasText: text }).first();
const rowOn = (p, name) => p.locator('[data-node-id]').filter({ hasText: name }).first();
const sidebar = (p, name) => p.locator('.sidebar').getByRole('button', { name });

async function signIn(p, who) {
  await signInWeb(p, cloud, who);
  await p.locator('.sidebar').waitFor({ timeout: 15000 });
  await p.locator('.chip.rt.on').waitFor({ timeout: 15000 });
}

async function choose(scope, select, label) {
  await scope.getByRole('button', { name: select }).click();
  await scope.page().getByRole('option', { name: label, exact: true }).click();
}

const owner = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await owner.newPage();
const errors = pageErrors(page);
const mate = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
const colleague = await mate.newPage();
const colleagueErrors = pageErrors(colleague);

let dialog;

await step('the owner adds 李雷 with "可下载" on a folder through the organisation picker', async () => {
  // The colleague is connected first: the realtime client waits out a gap in a user's event
  // numbers, and the notices of this suite must reach him as they happen.
  await signIn(colleague, LILEI);
  await signIn(page, DEMO);
  await rowOn(page, '合作资料').hover();
  await rowOn(page, '合作资料').getByRole('button', { name: '更多' }).click();
  await page.getByRole('menuitem', { name: '协作者' }).click();
  dialog = page.getByRole('dialog', { name: '协作者' });
  await dialog.getByText('还没有协作者').waitFor();
  await expectText(dialog.getByRole('button', { name: '授权权限' }), /可下载/);
  await dialog.getByRole('button', { name: '从组织架构选择' }).click();
  const picker = page.getByRole('dialog', { name: '选择协作者' });
  await picker.getByRole('searchbox').fill('lilei@harbex.test');
  const hit = picker.getByRole('listitem').filter({ hasText: '李雷' });
  await hit.getByRole('checkbox').check();
  await picker.getByRole('button', { name: '确定' }).click();
  await toastOn(page, '已添加协作者').waitFor();
  await dialog.locator('.collab-row').filter({ hasText: '李雷' }).waitFor();
  await expectText(dialog.getByRole('button', { name: '李雷 的权限' }), /可下载/);
  await shot(page, 'dialog');
});

await step('李雷 finds the folder under "协作" and downloads its file', async () => {
  await sidebar(colleague, '我的标签').click();
  await colleague.getByRole('menuitem', { name: '协作' }).click();
  await rowOn(colleague, '合作资料').waitFor({ timeout: 10000 });
  await colleague.locator('.topbar, header').getByText('协作', { exact: true }).first().waitFor();
  await shot(colleague, 'collab-list');
  await rowOn(colleague, '合作资料').dblclick();
  const file = rowOn(colleague, '方案.txt');
  await file.waitFor({ timeout: 10000 });
  await file.hover();
  await shot(colleague, 'folder');
  const [download] = await Promise.all([colleague.waitForEvent('download'), file.getByRole('button', { name: '下载' }).click()]);
  assert.equal(readFileSync(await download.path(), 'utf8'), PLAN);
});

await step('lowered to "仅查看", 李雷 loses the download in the list and at the service', async () => {
  const written = page.waitForResponse((r) => r.request().method() === 'POST' && /\/nodes\/[^/]+\/collaborators$/.test(new URL(r.url()).pathname));
  await choose(dialog, '李雷 的权限', '仅查看');
  assert.equal((await (await written).json()).data.list[0].perm, 3);
  const token = await tokenOf(LILEI);
  const folder = (await serviceCall('GET', '/collab?limit=10', token)).data.list.find((n) => n.name === '合作资料');
  const inner = (await serviceCall('GET', `/nodes/${folder.id}/children`, token)).data.list.find((n) => n.name === '方案.txt');
  assert.equal((await serviceCall('GET', `/download/${inner.id}`, token)).code, 10002);
  const file = rowOn(colleague, '方案.txt');
  await file.hover();
  await file.getByRole('button', { name: '下载' }).waitFor({ state: 'detached', timeout: 10000 });
  await colleague.getByText(/当前权限：仅查看/).waitFor();
  await shot(colleague, 'view-only');
});

await step('removed, 李雷 has no collaboration left', async () => {
  await dialog.locator('.collab-row').filter({ hasText: '李雷' }).getByRole('button', { name: '移除' }).click();
  await toastOn(page, '已移除 李雷').waitFor();
  await dialog.getByText('还没有协作者').waitFor();
  const token = await tokenOf(LILEI);
  assert.deepEqual((await serviceCall('GET', '/collab?limit=10', token)).data.list, []);
  await dialog.getByRole('button', { name: '关闭' }).click();
});

await step('a space manager adds a member and a department grant from the toolbar', async () => {
  await sidebar(page, '团队空间').click();
  // Two spaces: the list is drawn; the manager enters his own.
  const card = page.locator('.space-card').filter({ hasText: '产品团队' });
  await card.waitFor();
  await shot(page, 'spaces');
  await card.getByRole('button', { name: '进入' }).click();
  await rowOn(page, '需求说明.md').waitFor();
  await page.locator('.toolbar').getByRole('button', { name: '成员与授权' }).click();
  const manage = page.getByRole('dialog', { name: '产品团队 · 成员与授权' });
  await manage.getByText('演示用户').first().waitFor();
  const wangId = String((await serviceCall('GET', '/auth/me', await tokenOf(WANG))).data.id);
  await manage.getByLabel('用户 ID', { exact: true }).fill(wangId);
  await choose(manage, '成员角色', '访客（仅查看）');
  await manage.getByRole('button', { name: '添加', exact: true }).click();
  await toastOn(page, '已添加成员').waitFor();
  await manage.locator('li').filter({ hasText: '王强' }).waitFor();
  await manage.getByLabel('部门 ext_id').fill('market');
  await manage.getByLabel('部门名', { exact: true }).fill('市场部');
  await manage.getByRole('button', { name: '授权' }).click();
  await toastOn(page, '已授权部门').waitFor();
  await manage.locator('li').filter({ hasText: '赵敏' }).filter({ hasText: '部门继承' }).waitFor();
  await shot(page, 'manage');
  await manage.getByRole('button', { name: '关闭' }).click();
});

await step('the member sees the space; as a viewer he gets no manage controls', async () => {
  const wangContext = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const wang = await wangContext.newPage();
  const wangErrors = pageErrors(wang);
  await signIn(wang, WANG);
  await sidebar(wang, '团队空间').click();
  // His only space is entered at once.
  await rowOn(wang, '需求说明.md').waitFor({ timeout: 10000 });
  await wang.getByText('只读，不能上传或新建').waitFor();
  assert.equal(await wang.getByRole('button', { name: '成员与授权' }).count(), 0);
  assert.equal(await wang.getByRole('button', { name: '上传到此空间' }).count(), 0);
  await shot(wang, 'viewer');
  assert.deepEqual(wangErrors, []);
  await wangContext.close();
});

await step('no uncaught page errors', async () => {
  assert.deepEqual([...errors, ...colleagueErrors], []);
});

await browser.close();
await cloud.close();
process.exit(finish());
