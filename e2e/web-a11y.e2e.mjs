// The wide-screen client with a keyboard and a screen reader, in headless Chromium at 1440×900:
// every screen and dialog is checked with axe-core (critical and serious findings other than the
// theme's colour contrast fail), each dialog is walked by keyboard (focus in, trapped, Escape,
// focus back on its opener), menus take focus and arrows, and at 800×600 and at 200% zoom the
// name column stays readable and every sidebar entry reachable.
/* global document, window -- page.evaluate callbacks run in the page */
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { axeLedger, choiceListWalk, focusedInfo, focusRingClippedBy, focusRingShown, focusWithin, keyboardWalk, markFocused, menuWalk, printChoiceTable, printKeyboardTable } from './support/a11y.mjs';
import { launchChromium, pageErrors } from './support/chromium.mjs';
import { eventually } from './support/expect.mjs';
import { reporter } from './support/report.mjs';
import { artifactsDir, requireBuilt, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, serviceAs } from './support/servers.mjs';
import { signInWeb } from './support/webSignIn.mjs';

requireBuilt({ web: true });
const artifacts = artifactsDir();
const cloud = await startFakeCloud({ port: 0, web: webDist });
// Each screen and dialog stands on its own: a fault in one must not hide the figures of the rest.
const { step, finish } = reporter();
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
const page = await context.newPage();
const errors = pageErrors(page);
// A missing control fails its row at once instead of holding the suite.
page.setDefaultTimeout(8000);
const ledger = axeLedger();
const keyboardRows = [];
const choiceRows = [];
const menuRows = [];
const journeys = [];
const ringRows = [];

const row = (name) => page.locator('[data-node-id]').filter({ hasText: name }).first();
const sidebar = (name) => page.locator('.sidebar').getByRole('button', { name, exact: true });
const dialogNamed = (name) => page.getByRole('dialog', { name, exact: true });

/** Focuses a row's 更多 from the keyboard, opens its menu and picks `label` with the arrows. */
async function fromRowMenu(name, label, { keyboard = true } = {}) {
  if (!keyboard) {
    await row(name).hover();
    await row(name).getByRole('button', { name: '更多' }).click();
    await page.getByRole('menuitem', { name: label, exact: true }).click();
    return;
  }
  await row(name).focus();
  await row(name).getByRole('button', { name: '更多' }).focus();
  await markFocused(page);
  await page.keyboard.press('Enter');
  await page.getByRole('menu', { name: '更多' }).waitFor();
  for (let i = 0; i < 12; i += 1) {
    const at = await focusedInfo(page);
    if (at.text === label) break;
    await page.keyboard.press('ArrowDown');
  }
  assert.equal((await focusedInfo(page)).text, label, `${label} not reached by the arrows`);
  await page.keyboard.press('Enter');
}

/** Focuses `locator`, marks it as the opener and presses Enter. */
async function pressOn(locator) {
  await locator.focus();
  await markFocused(page);
  await page.keyboard.press('Enter');
}

async function screen(name, open) {
  await step(`axe: ${name}`, async () => {
    await open();
    const blocking = await ledger.check(page, name);
    if (process.env.A11Y_SHOTS) await page.screenshot({ path: join(artifacts, `web-a11y-${name.replace(/[^\w]+/g, '-')}.png`) });
    return blocking;
  });
}

async function walk(spec) {
  await step(`keyboard: ${spec.dialog}`, async () => {
    const r = await keyboardWalk(page, spec);
    keyboardRows.push(r);
    // Never leave a dialog open for the next row.
    await page.keyboard.press('Escape');
  });
}

await step('sign in', async () => {
  await signInWeb(page, cloud);
  await row('欢迎使用汀岚云盘.txt').waitFor({ timeout: 15000 });
});

// ---- screens ----
await screen('我的文件 (list)', async () => {
  await row('文档').waitFor();
});
await screen('我的文件 (grid)', async () => {
  await page.getByRole('button', { name: '网格' }).click();
  await page.locator('.card').first().waitFor();
});
await step('back to the list view', async () => {
  await page.getByRole('button', { name: '列表' }).click();
  await page.locator('tr.file-row').first().waitFor();
});
for (const [label, ready] of [
  ['最近访问', () => page.locator('main, .main').first().waitFor()],
  ['收藏', () => page.locator('main, .main').first().waitFor()],
  ['关注', () => page.getByRole('tab').first().waitFor()],
  ['团队空间', () => page.getByText('产品团队').first().waitFor()],
  ['资源分享', () => page.getByRole('tab').first().waitFor()],
  ['通知中心', () => page.locator('main, .main').first().waitFor()],
  ['传输中心', () => page.locator('main, .main').first().waitFor()],
  ['回收站', () => page.locator('main, .main').first().waitFor()],
  ['设置', () => page.locator('main, .main').first().waitFor()],
  ['我的标签', () => page.locator('main, .main').first().waitFor()],
]) {
  await screen(label, async () => {
    await sidebar(label).click();
    await ready();
    await page.waitForLoadState('networkidle');
  });
}
await screen('资源分享 (received)', async () => {
  await sidebar('资源分享').click();
  await page.getByRole('tab', { name: /收到/ }).click();
  await page.waitForLoadState('networkidle');
});
await screen('search', async () => {
  await sidebar('我的文件').click();
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).fill('会议');
  await row('会议纪要.txt').waitFor();
});
await step('clear the search', async () => {
  await page.getByRole('searchbox', { name: '搜索文件名或正文' }).press('Escape');
  await row('欢迎使用汀岚云盘.txt').waitFor();
});
await screen('preview', async () => {
  await row('欢迎使用汀岚云盘.txt').dblclick();
  await page.getByRole('button', { name: /关闭|返回/ }).first().waitFor();
  await page.waitForLoadState('networkidle');
});
await step('closing the preview by keyboard puts focus back on its row', async () => {
  await page.keyboard.press('Escape');
  await row('季度数据.csv').waitFor();
  const at = await page.evaluate(() => document.activeElement?.closest('[data-node-id]')?.textContent ?? document.activeElement?.tagName);
  assert.match(String(at), /欢迎使用汀岚云盘/, `focus after closing the preview: ${at}`);
});

// ---- dialogs: axe inside each, then the keyboard walk ----
const DIALOGS = [
  { dialog: '新建文件夹', open: () => pressOn(page.getByRole('button', { name: '新建文件夹' })) },
  {
    dialog: '移入回收站',
    open: async () => {
      // The row's actions are drawn while the row holds the focus.
      await row('季度数据.csv').focus();
      await pressOn(row('季度数据.csv').getByRole('button', { name: '删除' }));
    },
  },
  { dialog: '分享', open: () => fromRowMenu('欢迎使用汀岚云盘.txt', '分享'), click: () => fromRowMenu('欢迎使用汀岚云盘.txt', '分享', { keyboard: false }) },
  { dialog: '协作者', open: () => fromRowMenu('项目', '协作者'), click: () => fromRowMenu('项目', '协作者', { keyboard: false }) },
  { dialog: '历史版本', open: () => fromRowMenu('欢迎使用汀岚云盘.txt', '历史版本'), click: () => fromRowMenu('欢迎使用汀岚云盘.txt', '历史版本', { keyboard: false }) },
  { dialog: '标签', open: () => fromRowMenu('欢迎使用汀岚云盘.txt', '标签'), click: () => fromRowMenu('欢迎使用汀岚云盘.txt', '标签', { keyboard: false }) },
  {
    dialog: '上传文件',
    open: () => pressOn(page.locator('.sidebar').getByRole('button', { name: '上传' })),
  },
  {
    dialog: '修改昵称',
    click: async () => {
      await page.getByRole('button', { name: '账号' }).click();
      await page.getByRole('menuitem', { name: '修改昵称' }).click();
    },
    open: async () => {
      await page.getByRole('button', { name: '账号' }).focus();
      await markFocused(page);
      await page.keyboard.press('Enter');
      await page.getByRole('menu', { name: '账号' }).waitFor();
      for (let i = 0; i < 6 && (await focusedInfo(page)).text !== '修改昵称'; i += 1) await page.keyboard.press('ArrowDown');
      assert.equal((await focusedInfo(page)).text, '修改昵称', 'the account menu does not take focus and arrows');
      await page.keyboard.press('Enter');
    },
  },
  { dialog: '传输中心', open: () => pressOn(page.locator('.topbar, header').first().getByRole('button', { name: '传输中心' })) },
];

for (const d of DIALOGS) {
  await screen(`dialog ${d.dialog}`, async () => {
    await (d.click ?? d.open)();
    await dialogNamed(d.dialog).last().waitFor();
    await page.waitForLoadState('networkidle');
  });
  await step(`close ${d.dialog}`, async () => {
    await page.keyboard.press('Escape');
    if (await dialogNamed(d.dialog).count()) await dialogNamed(d.dialog).getByRole('button', { name: /^(取消|关闭)$/ }).first().click();
    await dialogNamed(d.dialog).waitFor({ state: 'detached' });
  });
  await walk(d);
}

// A picker opened from inside another dialog gives focus back to the button in that dialog.
await step('axe and keyboard: the person picker inside 协作者', async () => {
  await fromRowMenu('项目', '协作者', { keyboard: false });
  await dialogNamed('协作者').waitFor();
  const add = dialogNamed('协作者').locator('.collab-add .btn.primary');
  await pressOn(add);
  await dialogNamed('选择协作者').waitFor();
  await page.waitForLoadState('networkidle');
  await ledger.check(page, 'dialog 选择协作者');
  await page.keyboard.press('Escape');
  await dialogNamed('选择协作者').waitFor({ state: 'detached' });
  keyboardRows.push(await keyboardWalk(page, { dialog: '选择协作者', open: () => pressOn(add) }));
  await page.keyboard.press('Escape');
  await dialogNamed('协作者').waitFor({ state: 'detached', timeout: 3000 }).catch(async () => {
    await page.keyboard.press('Escape');
  });
});

await step('axe and keyboard: the organisation picker inside 分享', async () => {
  await fromRowMenu('欢迎使用汀岚云盘.txt', '分享', { keyboard: false });
  const share = dialogNamed('分享');
  await share.waitFor();
  await share.getByRole('radio', { name: '企业内' }).click();
  await share.getByRole('radio', { name: '指定范围' }).click();
  const picker = page.locator('[role="dialog"]').last();
  await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length > 1);
  const name = await picker.getAttribute('aria-label');
  await page.waitForLoadState('networkidle');
  await ledger.check(page, `dialog ${name}`);
  await page.keyboard.press('Escape');
  await dialogNamed(name).waitFor({ state: 'detached' });
  keyboardRows.push(await keyboardWalk(page, { dialog: name, open: () => pressOn(share.getByRole('button', { name: '添加成员或部门' })) }));
  await page.keyboard.press('Escape');
  await share.waitFor({ state: 'detached' });
});

await step('axe and keyboard: the folder picker of 移动到…', async () => {
  await row('季度数据.csv').locator('input[type="checkbox"]').check();
  await page.getByRole('button', { name: '移动到…' }).click();
  const picker = page.locator('[role="dialog"]').last();
  await picker.getByRole('listitem').first().waitFor();
  const name = await picker.getAttribute('aria-label');
  await ledger.check(page, `dialog ${name}`);
  await page.keyboard.press('Escape');
  await dialogNamed(name).waitFor({ state: 'detached' });
  keyboardRows.push(await keyboardWalk(page, { dialog: name, open: () => pressOn(page.getByRole('button', { name: '移动到…' })) }));
  await row('季度数据.csv').locator('input[type="checkbox"]').uncheck();
});

// ---- choice lists, in dialogs and on pages ----
const CHOICES = [
  {
    list: '分享 → 有效期',
    layer: '分享',
    choose: '30 天',
    open: () => fromRowMenu('欢迎使用汀岚云盘.txt', '分享'),
  },
  { list: '协作者 → 授权权限', layer: '协作者', choose: '可编辑', open: () => fromRowMenu('项目', '协作者') },
  {
    list: '成员与授权 → 成员角色',
    layer: /成员与授权$/,
    choose: '访客（仅查看）',
    open: async () => {
      await sidebar('团队空间').click();
      await pressOn(page.locator('li.space-card').filter({ hasText: '产品团队' }).getByRole('button', { name: '成员与授权', exact: true }));
    },
  },
  {
    list: '设置 → 默认排序',
    choose: '大小',
    open: async () => {
      await sidebar('设置').click();
      await page.locator('.settings-nav-item').filter({ hasText: '通用' }).click();
    },
  },
];
for (const c of CHOICES) {
  await step(`choice list by keyboard: ${c.list}`, async () => {
    await c.open();
    const layer = c.layer ? await page.getByRole('dialog', { name: c.layer }).last().getAttribute('aria-label', { timeout: 5000 }) : null;
    const button = (layer ? page.getByRole('dialog', { name: layer, exact: true }) : page).getByRole('button', { name: new RegExp(`^${c.list.split(' → ')[1]} `) });
    const r = await choiceListWalk(page, { list: c.list, button, choose: c.choose, layer });
    choiceRows.push(r);
    if (layer) {
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: layer, exact: true }).waitFor({ state: 'detached', timeout: 3000 }).catch(() => page.keyboard.press('Escape'));
    }
    assert.deepEqual(printChoiceTable([r]).map((x) => x.note || x.list), []);
  });
}
await step('choice list by keyboard: 搜索范围 on the search page', async () => {
  await sidebar('我的文件').click();
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  const box = page.getByRole('searchbox', { name: '搜索文件名或正文' });
  await box.fill('会议');
  await row('会议纪要.txt').waitFor();
  const r = await choiceListWalk(page, { list: '搜索 → 搜索范围', button: page.getByRole('button', { name: /^搜索范围 / }), choose: '只看我的文件' });
  choiceRows.push(r);
  await box.press('Escape');
  await row('欢迎使用汀岚云盘.txt').waitFor();
  assert.deepEqual(printChoiceTable([r]).map((x) => x.note || x.list), []);
});

// The first journey: a share link that lasts 30 days, made without a mouse.
await step('journey: choose 30 天 as 有效期 by keyboard and create the link', async () => {
  const started = Date.now();
  const journey = { journey: 'share link with 有效期 30 天', done: false, keys: 0, note: '' };
  journeys.push(journey);
  const key = async (k) => {
    journey.keys += 1;
    await page.keyboard.press(k);
  };
  await fromRowMenu('季度数据.csv', '分享');
  const share = dialogNamed('分享');
  await share.waitFor();
  for (let i = 0; i < 20 && !/^有效期 /.test((await focusedInfo(page)).text); i += 1) await key('Tab');
  await key('Enter');
  for (let i = 0; i < 8 && (await focusedInfo(page)).text !== '30 天'; i += 1) await key('ArrowDown');
  await key('Enter');
  await share.getByRole('button', { name: '有效期 30 天' }).waitFor({ timeout: 2000 }).catch(() => undefined);
  for (let i = 0; i < 20 && (await focusedInfo(page)).text !== '创建链接'; i += 1) await key('Tab');
  await key('Enter');
  const demo = serviceAs(cloud);
  const made = async () => (await demo('GET', '/shares?page_size=200')).list.find((s) => s.node_name === '季度数据.csv' && s.expire_at);
  let found = null;
  for (const until = Date.now() + 5000; !found && Date.now() < until; ) found = await made();
  const days = found ? (Date.parse(found.expire_at) - started) / 86400000 : 0;
  journey.done = !!found && days > 29 && days < 31;
  if (!journey.done) journey.note = found ? `expires in ${days.toFixed(1)} days` : 'no link made';
  await page.keyboard.press('Escape');
  await share.waitFor({ state: 'detached', timeout: 3000 }).catch(() => page.keyboard.press('Escape'));
  assert.ok(journey.done, journey.note);
});

await step('in the share dialog the checked 公开链接 shows its whole focus ring, and 创建链接 leaves the focus on the new link', async () => {
  await fromRowMenu('欢迎使用汀岚云盘.txt', '分享');
  const share = dialogNamed('分享');
  await share.waitFor();
  for (let i = 0; i < 20 && (await focusedInfo(page)).text !== '公开链接'; i += 1) await page.keyboard.press('Tab');
  assert.equal(await share.getByRole('radio', { name: '公开链接' }).getAttribute('aria-checked'), 'true');
  const clipped = await focusRingClippedBy(page);
  ringRows.push({ what: 'the checked 公开链接 segment', shown: (await focusRingShown(page)) && clipped === null });
  assert.equal(clipped, null, `the ring of 公开链接 is cut by ${clipped}`);
  for (let i = 0; i < 20 && (await focusedInfo(page)).text !== '创建链接'; i += 1) await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await share.getByRole('textbox', { name: '分享链接' }).waitFor();
  await eventually(async () => assert.deepEqual(await focusedInfo(page), { tag: 'input', text: '分享链接', inDialog: true, dialog: '分享' }));
  await page.keyboard.press('Escape');
  await share.waitFor({ state: 'detached' });
});

// ---- the tags pop-over: a menu ----
await step('two tags of my own', async () => {
  const demo = serviceAs(cloud);
  for (const [name, color] of [
    ['合同', '#2B6FFF'],
    ['发票', '#34C77B'],
  ])
    await demo('POST', '/me/tags', { name, color });
  await page.reload();
  await row('欢迎使用汀岚云盘.txt').waitFor({ timeout: 15000 });
});
await step('the tags pop-over by keyboard: focus on its first entry, arrows, Escape and Tab back', async () => {
  const r = await menuWalk(page, { menu: '我的标签', button: sidebar('我的标签') });
  menuRows.push(r);
  assert.ok(r.firstEntry && r.arrows && r.escape && r.tab, JSON.stringify(r));
});
await step('journey: pick a tag from 我的标签 by keyboard', async () => {
  const journey = { journey: 'open a tag from 我的标签', done: false, keys: 0, note: '' };
  journeys.push(journey);
  await sidebar('我的标签').focus();
  journey.keys += 1;
  await page.keyboard.press('Enter');
  const menu = page.getByRole('menu', { name: '我的标签' });
  await menu.waitFor();
  const tag = await menu.locator('[role="menuitem"]').evaluateAll((items) => items.map((i) => i.textContent.trim()).find((t) => t !== '协作' && t !== '新增标签'));
  for (let i = 0; i < 12 && (await focusedInfo(page)).text !== tag; i += 1) {
    journey.keys += 1;
    await page.keyboard.press('ArrowDown');
  }
  journey.keys += 1;
  await page.keyboard.press('Enter');
  // A menu left open must not hold the rows after this one.
  if (await menu.count()) await page.keyboard.press('Escape');
  journey.done = await page
    .locator('main, .main')
    .first()
    .getByText(tag, { exact: false })
    .first()
    .waitFor({ timeout: 3000 })
    .then(async () => (await menu.count()) === 0, () => false);
  if (!journey.done) journey.note = `tag ${tag}, focus on ${JSON.stringify(await focusedInfo(page))}`;
  assert.ok(journey.done, journey.note);
});

// ---- focus back after dialogs and fields that were missed ----
keyboardRows.push(
  await keyboardWalk(page, {
    dialog: '新增标签',
    open: async () => {
      await sidebar('我的标签').focus();
      await markFocused(page);
      await page.keyboard.press('Enter');
      await page.getByRole('menu', { name: '我的标签' }).waitFor();
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
    },
  }),
);
await step('另存为 from the inbox gives focus back to its button', async () => {
  const other = { email: 'kb-sender@harbex.test', password: 'sender2024x' };
  await fakeControl(cloud, 'POST', '/users', { ...other, name: '寄件人' });
  await fakeControl(cloud, 'POST', '/files', { email: other.email, path: '寄来的.txt', content: '你好' });
  const sender = serviceAs(cloud, other);
  const root = (await sender('GET', '/nodes/0/children?page_size=200')).list;
  const me = await serviceAs(cloud)('GET', '/auth/me');
  await sender('POST', '/shares', { node_id: root.find((n) => n.name === '寄来的.txt').id, internal_only: true, targets: [{ kind: 'user', user_id: me.id }] });
  await sidebar('资源分享').click();
  await page.getByRole('tab', { name: /收到/ }).click();
  const save = page.locator('tr').filter({ hasText: '寄来的.txt' }).getByRole('button', { name: '保存到我的文档' });
  keyboardRows.push(await keyboardWalk(page, { dialog: '另存为「寄来的.txt」', open: () => pressOn(save) }));
});
const focusRows = [];
await step('an inline rename started from 更多 gives focus back to its row (Enter and Escape)', async () => {
  await sidebar('我的文件').click();
  for (const [key, typed] of [
    ['Escape', ''],
    ['Enter', ''],
  ]) {
    await fromRowMenu('季度数据.csv', '重命名');
    const field = page.getByRole('textbox', { name: '新名称' });
    await field.waitFor();
    if (typed) await field.fill(typed);
    await page.keyboard.press(key);
    await field.waitFor({ state: 'detached' });
    const back = await page
      .waitForFunction(() => document.activeElement?.matches('[data-node-id]') && document.activeElement.textContent.includes('季度数据'), null, { timeout: 2000 })
      .then(() => true, () => false);
    focusRows.push({ what: `rename ended with ${key}`, returned: back, note: back ? '' : JSON.stringify(await focusedInfo(page)) });
  }
  assert.deepEqual(focusRows.filter((r) => !r.returned), []);
});
await step('a preview opened with Enter gives focus back to its row when it closes', async () => {
  await row('欢迎使用汀岚云盘.txt').focus();
  await page.keyboard.press('Enter');
  await page.getByRole('button', { name: /关闭|返回/ }).first().waitFor();
  // The pane covers the row: the focus went into the pane, not to the page.
  await eventually(async () => assert.ok(await focusWithin(page, '.pv-pane'), JSON.stringify(await focusedInfo(page))));
  await page.waitForLoadState('networkidle');
  await page.keyboard.press('Escape');
  const back = await page
    .waitForFunction(() => document.activeElement?.closest('[data-node-id]')?.textContent.includes('欢迎使用汀岚云盘'), null, { timeout: 3000 })
    .then(() => true, () => false);
  const r = { what: 'preview opened with Enter', returned: back, note: back ? '' : JSON.stringify(await focusedInfo(page)) };
  focusRows.push(r);
  assert.ok(back, r.note);
});

// ---- focus rings ----
await step('focus ring: the search box', async () => {
  await sidebar('我的文件').click();
  await page.getByRole('button', { name: '搜索文件名或正文' }).click();
  const box = page.getByRole('searchbox', { name: '搜索文件名或正文' });
  await box.focus();
  const shown = await focusRingShown(page);
  ringRows.push({ what: 'the search box', shown });
  await box.press('Escape');
  await row('欢迎使用汀岚云盘.txt').waitFor();
  assert.ok(shown, 'the search box shows no focus');
});
await step('focus ring: the comment box', async () => {
  const demo = serviceAs(cloud);
  const space = (await demo('GET', '/spaces')).list.find((x) => x.name === '产品团队');
  const file = (await demo('GET', `/nodes/${space.root_node_id}/children`)).list.find((n) => n.name === '需求说明.md');
  await demo('POST', `/nodes/${file.id}/comments`, { content: '请看第二节' });
  await sidebar('团队空间').click();
  await page.locator('li.space-card').filter({ hasText: '产品团队' }).getByRole('button', { name: '进入' }).click();
  await row('需求说明.md').getByRole('button', { name: /^评论 \d+$/ }).click();
  const dialog = dialogNamed('评论 · 需求说明.md');
  await dialog.getByRole('textbox', { name: '评论内容' }).focus();
  const shown = await focusRingShown(page);
  ringRows.push({ what: 'the comment box', shown });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await sidebar('我的文件').click();
  assert.ok(shown, 'the comment box shows no focus');
});

await step('menus: Tab from an open 更多 closes it and focus is on its button', async () => {
  await row('文档').focus();
  await row('文档').getByRole('button', { name: '更多' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('menu', { name: '更多' }).waitFor();
  const first = await focusedInfo(page);
  assert.equal(first.tag, 'button');
  assert.notEqual(first.text, '更多', 'focus stayed on the menu button');
  await page.keyboard.press('ArrowDown');
  assert.notEqual((await focusedInfo(page)).text, first.text, 'ArrowDown did not move');
  await page.keyboard.press('Tab');
  await page.getByRole('menu', { name: '更多' }).waitFor({ state: 'detached', timeout: 2000 });
  assert.equal((await focusedInfo(page)).text, '更多', 'focus did not come back to the button');
});

// ---- a shared folder opened from its link, signed out ----
await step('the share-access folder view: axe, and every row and control reached and worked by keyboard', async () => {
  const login = await fetch(`${cloud.origin}/harbex/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: DEMO.email, password: DEMO.password }),
  }).then((r) => r.json());
  const token = login.data.access_token;
  const call = (method, path, body) =>
    fetch(`${cloud.origin}/harbex/api/v1${path}`, {
      method,
      headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    }).then((r) => r.json());
  const root = (await call('GET', '/nodes/0/children?page_size=200')).data.list;
  const docs = root.find((n) => n.name === '文档');
  const share = (await call('POST', '/shares', { node_id: docs.id })).data;
  const outside = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const p = await outside.newPage();
  p.setDefaultTimeout(8000);
  await p.goto(`${cloud.origin}/harbex/#/s/${share.token}`);
  const rows = p.locator('.sa-table tbody tr');
  await rows.first().waitFor({ timeout: 15000 });
  await ledger.check(p, 'share access (folder)');
  // Every control that reacts to a click is in the Tab order.
  const mouseOnly = await p.evaluate(() =>
    [...document.querySelectorAll('.sa-folder *')].filter((el) => {
      const clickable = el.matches('button, a[href], input, select, textarea, [role="button"]') || (el.tagName === 'TR' && el.closest('tbody'));
      return clickable && el.tabIndex < 0 && !el.disabled;
    }).length,
  );
  assert.equal(mouseOnly, 0, `${mouseOnly} controls reachable only with a mouse`);
  await rows.first().focus();
  await p.keyboard.press(' ');
  assert.equal(await rows.first().getAttribute('class'), 'on', 'Space does not select the focused row');
  await outside.close();
});

// ---- small windows and zoom ----
async function nameColumnAndSidebar(label) {
  const width = await row('欢迎使用汀岚云盘.txt').locator('.name-text').evaluate((el) => el.getBoundingClientRect().width);
  assert.ok(width >= 60, `${label}: the name column is ${width}px wide`);
  for (const entry of ['传输中心', '回收站', '设置', '我的标签']) {
    const b = sidebar(entry);
    await b.scrollIntoViewIfNeeded();
    const box = await b.boundingBox();
    const vh = await page.evaluate(() => window.innerHeight);
    assert.ok(box && box.y >= 0 && box.y + box.height <= vh + 1, `${label}: ${entry} is out of reach (${JSON.stringify(box)})`);
  }
}
await step('at 800×600 the file name is readable and every sidebar entry reachable', async () => {
  await sidebar('我的文件').click();
  await page.setViewportSize({ width: 800, height: 600 });
  await row('欢迎使用汀岚云盘.txt').waitFor();
  await page.screenshot({ path: join(artifacts, 'web-a11y-800x600.png') });
  await nameColumnAndSidebar('800×600');
});
await step('at 200% zoom (a 720×450 CSS window) the same holds', async () => {
  // 200% zoom of a 1440×900 window lays out as a 720×450 window at device scale 2.
  const zoomed = await browser.newContext({ viewport: { width: 720, height: 450 }, deviceScaleFactor: 2, storageState: await context.storageState() });
  const p = await zoomed.newPage();
  await p.goto(`${cloud.origin}/harbex/`);
  await p.locator('[data-node-id]').filter({ hasText: '欢迎使用汀岚云盘.txt' }).first().waitFor({ timeout: 15000 });
  await p.screenshot({ path: join(artifacts, 'web-a11y-zoom200.png') });
  const width = await p.locator('[data-node-id]').filter({ hasText: '欢迎使用汀岚云盘.txt' }).first().locator('.name-text').evaluate((el) => el.getBoundingClientRect().width);
  assert.ok(width >= 60, `200%: the name column is ${width}px wide`);
  for (const entry of ['传输中心', '回收站', '设置', '我的标签']) {
    const b = p.locator('.sidebar').getByRole('button', { name: entry, exact: true });
    await b.scrollIntoViewIfNeeded();
    const box = await b.boundingBox();
    assert.ok(box && box.y >= 0 && box.y + box.height <= 451, `200%: ${entry} is out of reach (${JSON.stringify(box)})`);
  }
  await zoomed.close();
  await page.setViewportSize({ width: 1440, height: 900 });
});

/** Signs `account` in on a page of its own, runs `reach(p)` to focus one field, and checks its ring. */
async function ringAs(what, account, fields, reach) {
  await step(`focus ring: ${what}`, async () => {
    await fakeControl(cloud, 'POST', '/users', { ...account, ...fields });
    const ctx = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const p = await ctx.newPage();
    p.setDefaultTimeout(8000);
    await signInWeb(p, cloud, account);
    await p.locator('.sidebar').waitFor({ timeout: 15000 });
    await reach(p);
    const shown = await focusRingShown(p);
    ringRows.push({ what, shown });
    await ctx.close();
    assert.ok(shown, `${what} shows no focus`);
  });
}
// An IM account without an address must bind one before anything else.
const imAccount = { email: 'kb-im@harbex.test', password: 'imuser2024x' };
await ringAs('the forced e-mail binding field', imAccount, { name: '无邮箱', external_user_id: 'im-kb-1' }, async (p) => {
  await fakeControl(cloud, 'PATCH', '/users', { email: imAccount.email, new_email: '' });
  await p.reload();
  const field = p.getByRole('dialog', { name: '绑定邮箱' }).getByRole('textbox');
  await field.waitFor({ timeout: 15000 });
  await field.focus();
});
await ringAs('the 知识库 question box', { email: 'kb-ask@harbex.test', password: 'asker2024x' }, { name: '提问人', ai_qa: 'enabled' }, async (p) => {
  await p.locator('.sidebar').getByRole('button', { name: '知识库', exact: true }).click();
  await p.locator('.ask-input').first().focus();
});

await step('the shares page: a link with a password', async () => {
  const demo = serviceAs(cloud);
  const docs = (await demo('GET', '/nodes/0/children?page_size=200')).list.find((n) => n.name === '文档');
  await demo('POST', '/shares', { node_id: docs.id, password: 'abcd1234' });
  // The share received above puts a count beside the entry's name.
  await page.locator('.sidebar').getByRole('button', { name: /^资源分享/ }).click();
  await page.locator('.lock').first().waitFor();
  await ledger.check(page, '资源分享 (a link with a password)');
});

await step('every screen is free of serious and critical findings (colour contrast aside)', async () => {
  const bad = ledger.report();
  assert.deepEqual(
    bad.map((r) => `${r.screen}: ${r.detail.map((v) => `${v.id} ${v.nodes.map((n) => n.html).join(' | ')}`).join('; ')}`),
    [],
  );
});

await step('every dialog takes focus, keeps it, closes on Escape and gives focus back', async () => {
  const bad = printKeyboardTable(keyboardRows);
  assert.deepEqual(
    bad.map((r) => r.dialog),
    [],
  );
});

await step('figures: focus back, choice lists, the tags menu, focus rings and the journeys', async () => {
  const all = [...keyboardRows.map((r) => ({ what: r.dialog, returned: r.returned })), ...focusRows];
  console.log(`\nfocus returned: ${all.filter((r) => r.returned).length} of ${all.length} (dialogs and fields closed by keyboard)`);
  for (const r of focusRows) console.log(`  ${r.what.padEnd(28)} | ${r.returned ? 'yes' : 'NO'}${r.note ? `   (${r.note})` : ''}`);
  printChoiceTable(choiceRows);
  console.log('\nmenus: menu | focus on first entry | arrows | Escape back | Tab back');
  for (const r of menuRows) console.log(`  ${r.menu.padEnd(20)} | ${[r.firstEntry, r.arrows, r.escape, r.tab].map((v) => (v ? 'yes' : 'NO')).join(' | ')}${r.note ? `   (${r.note})` : ''}`);
  console.log('\nfocus rings:');
  for (const r of ringRows) console.log(`  ${r.what.padEnd(34)} | ${r.shown ? 'yes' : 'NO'}`);
  console.log('\nkeyboard journeys: journey | done | keys');
  for (const j of journeys) console.log(`  ${j.journey.padEnd(30)} | ${j.done ? 'yes' : 'NO'} | ${j.keys}${j.note ? `   (${j.note})` : ''}`);
});

assert.deepEqual(errors, []);
await browser.close();
await cloud.close();
finish();
