// Uploads inside the real shell window under Xvfb, driven through WebKitWebDriver against the
// fake cloud service: a 50 MiB file picked in the real GTK file chooser goes up through the
// gateway and the service holds the same bytes; the same file again is an instant upload that
// sends no part; an upload paused from the transfer drawer while a part is stalled resumes from
// the parts the service holds and ends with the same bytes; a folder of a thousand small files
// picked in the GTK folder chooser goes up whole, none of them left behind. Run inside dbus-run-session +
// scripts/with-desktop (scripts/test-e2e does); exits non-zero on failure.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_ARTIFACTS  where the screenshot is kept (default artifacts/)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the driver, with times

import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { settled } from './support/expect.mjs';
import { artifactsDir, requireBuilt, shellBin, webDist } from './support/repo.mjs';
import { DEMO, fakeControl, fakeTree } from './support/servers.mjs';
import { DRAWER, DRAWER_BUTTON, drawerRow, drawerRows } from './support/transferDrawer.mjs';
import {
  chooseInFileChooser,
  GATEWAY_PORT,
  portOpen,
  runShellSuite,
  shellEnv,
  startDriver,
  startWindowManager,
  until,
} from './support/webdriver.mjs';

const MiB = 1024 * 1024;
const PART = 8 * MiB;
// Hashing and sending 50 MiB through the gateway takes seconds; a loaded machine may need more.
const UPLOAD_WAIT = 120000;

const rowOf = (name) => `//*[@data-node-id][.//*[normalize-space(text())='${name}']]`;
const button = (text, scope = '') => `${scope}//button[normalize-space(.)='${text}']`;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function localFile(dir, name, size) {
  const file = path.join(dir, name);
  const bytes = randomBytes(size);
  fs.writeFileSync(file, bytes);
  return { file, name, size, sha256: sha256(bytes), md5: createHash('md5').update(bytes).digest('hex') };
}

async function main({ check, equal, children, temp }) {
  requireBuilt({ web: true, shell: true });
  const dataDir = path.join(temp, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  const openbox = await startWindowManager(children);

  const cloud = await startFakeCloud({ port: 0, web: webDist });
  const control = (method, route, body) => fakeControl(cloud, method, route, body);
  const nodeAt = async (name) => (await fakeTree(cloud, DEMO.email)).find((n) => n.path === `/${name}`);
  const storedSha = async (name) => {
    const node = await nodeAt(name);
    if (!node) return null;
    const res = await fetch(`${cloud.origin}/__fake/content/${node.id}`);
    return sha256(Buffer.from(await res.arrayBuffer()));
  };
  // Every part PUT the service saw, with the upload session it was for.
  const partPuts = async () =>
    (await control('GET', '/log?path=/harbex/api/v1/upload/')).list
      .filter((e) => e.method === 'PUT')
      .map((e) => ({ ...e, ...e.path.match(/\/upload\/(?<upload>[^/]+)\/data\/(?<index>\d+)$/).groups }));
  const completes = async () =>
    (await control('GET', '/log?path=/harbex/api/v1/upload/')).list.filter((e) => /\/complete$/.test(e.path)).length;
  const session = async (name) => (await control('GET', '/uploads')).list.find((s) => s.name === name);

  const driver = await startDriver(children, shellEnv({ dataDir, web: cloud.origin, api: cloud.origin }));
  await driver.open(shellBin);

  // Sign in at the login card, as on the main road.
  await driver.signIn(DEMO.email, DEMO.password);
  await driver.wait('the signed-in frame', rowOf('文档'));
  check('signing in through the shell shows the signed-in frame', true);

  const big = localFile(temp, 'upload-50m.bin', 50 * MiB);
  const cut = localFile(temp, 'resume-40m.bin', 5 * PART);

  const drawerOpen = async () => !!(await driver.find(DRAWER));
  const openDrawer = async () => {
    if (!(await drawerOpen())) await driver.click(await driver.find(DRAWER_BUTTON));
    await driver.wait('the transfer drawer', DRAWER);
  };
  const closeDrawer = async () => {
    if (await drawerOpen()) await driver.click(await driver.find(button('关闭', DRAWER)));
    await until('the drawer to close', async () => !(await drawerOpen()));
  };
  const rowState = (name) =>
    driver.script(
      `var li = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       if (!li) return null;
       var text = function (s) { var e = li.querySelector(s); return e ? e.textContent : null; };
       var has = function (label) {
         return Array.prototype.some.call(li.querySelectorAll('button'), function (b) { return b.textContent === label; });
       };
       return { state: text('.tx-state'), progress: li.querySelector('[role=progressbar]').getAttribute('aria-valuenow'),
         pause: has('暂停'), resume: has('继续') };`,
      [drawerRow(name)],
    );
  const untilState = (name, state, timeoutMs = UPLOAD_WAIT) =>
    until(`「${name}」 to read ${state} in the drawer`, async () => {
      const row = await rowState(name);
      return row && row.state === state ? row : null;
    }, timeoutMs);

  const pickAndStart = async ({ file, name }) => {
    await closeDrawer();
    await driver.uploadThroughChooser(file, name);
  };

  // 1. A 50 MiB file through the chooser, the gateway and signed part addresses.
  await pickAndStart(big);
  await driver.wait(`「${big.name}」 in the listing`, rowOf(big.name), UPLOAD_WAIT);
  check('the uploaded file appears in the listing', true);
  equal('the service holds exactly the bytes of the local file', await storedSha(big.name), big.sha256);
  const firstPuts = await partPuts();
  equal(
    'seven parts of at most 8 MiB went up, each once',
    firstPuts.map((e) => [Number(e.index), e.status]).sort((a, b) => a[0] - b[0]),
    [0, 1, 2, 3, 4, 5, 6].map((i) => [i, 200]),
  );
  await openDrawer();
  equal('the drawer shows the upload finished', (await rowState(big.name))?.state, '已完成');

  // 2. The same file again: the name is taken, 名称 +1 keeps both, and the service already holds
  // the content, so no part and no complete are sent.
  const completesBefore = await completes();
  await pickAndStart(big);
  await driver.wait('the name-conflict question', "//*[normalize-space(text())='发现同名文件']");
  await driver.click(await driver.find(button('名称 +1')));
  const copy = 'upload-50m(1).bin';
  await driver.wait(`「${copy}」 in the listing`, rowOf(copy), UPLOAD_WAIT);
  check('the second upload is listed as a kept copy', true);
  equal('the copy is the same content', (await nodeAt(copy))?.md5, big.md5);
  equal('the instant upload sent no part', (await partPuts()).length, firstPuts.length);
  equal('the instant upload sent no complete', await completes(), completesBefore);
  equal('the instant upload opened no upload session', (await control('GET', '/uploads')).list.length, 0);
  await openDrawer();
  const instant = await untilState(big.name, '已完成', 10000);
  equal('the drawer shows the instant upload finished in full', [instant.progress, instant.pause, instant.resume], ['100', false, false]);
  const rows = await settled(
    () => driver.script('return document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null).snapshotLength;', [drawerRows(big.name)]),
    2,
  );
  equal('both uploads of the file are rows of the drawer', rows, 2);

  // 3. Part 3 stalls at the service; the other parts arrive. 暂停 in the drawer cuts the stalled
  // request; 继续 sends only what the service is missing.
  await control('POST', '/fail', { route: '/harbex/api/v1/upload/*/data/3', method: 'PUT', delay_ms: 30000, times: 1 });
  await pickAndStart(cut);
  const held = await until('the service to hold every part but the stalled one', async () => {
    const s = await session(cut.name);
    return s && s.received.join() === '0,1,2,4' ? s : null;
  }, UPLOAD_WAIT);
  await openDrawer();
  await until('暂停 on the running upload', async () => (await rowState(cut.name))?.pause);
  await driver.click(await driver.find(`${drawerRow(cut.name)}${button('暂停')}`));
  const paused = await untilState(cut.name, '已暂停', 20000);
  check('暂停 leaves the upload paused and resumable', paused.resume && !paused.pause, JSON.stringify(paused));
  equal('the service still misses only the stalled part', (await session(cut.name))?.received, [0, 1, 2, 4]);
  await control('DELETE', '/fail');
  await driver.click(await driver.find(`${drawerRow(cut.name)}${button('继续')}`));
  await untilState(cut.name, '已完成');
  await closeDrawer();
  await driver.wait(`「${cut.name}」 in the listing`, rowOf(cut.name), UPLOAD_WAIT);
  equal('the resumed upload stored exactly the bytes of the local file', await storedSha(cut.name), cut.sha256);
  const cutPuts = (await partPuts()).filter((e) => e.upload === held.upload_id);
  const sends = (i) => cutPuts.filter((e) => Number(e.index) === i).length;
  equal('parts the service held before the pause were sent once', [0, 1, 2, 4].map(sends), [1, 1, 1, 1]);
  const part3 = cutPuts.filter((e) => e.index === '3').map((e) => e.status);
  check('the stalled part was sent again after 继续 and accepted', part3.includes(200), JSON.stringify(part3));

  // 4. A folder of a thousand small files, picked in the folder chooser: each is read through
  // the gateway, and the queue must not stop part-way.
  const FOLDER_FILES = 1000;
  // Typed into the chooser by xdotool, which drops characters outside the keymap now and then:
  // the folder's own name is plain, its files' names are what the service is checked for.
  const folder = path.join(temp, 'small-folder');
  fs.mkdirSync(folder);
  const smallMd5 = new Map();
  for (let i = 0; i < FOLDER_FILES; i++) {
    const name = `f-${String(i).padStart(4, '0')}.txt`;
    const bytes = Buffer.from(`small file ${'x'.repeat(i % 3)}`);
    fs.writeFileSync(path.join(folder, name), bytes);
    smallMd5.set(`/small-folder/${name}`, createHash('md5').update(bytes).digest('hex'));
  }
  await closeDrawer();
  await driver.click(await driver.wait('the sidebar upload action', "//button[contains(@class,'sb-upload')]"));
  await driver.click(await driver.wait('the upload dialog', button('上传文件夹')));
  await chooseInFileChooser('选择文件夹', folder, () => driver.find(`//*[starts-with(normalize-space(text()),'已选择 ${FOLDER_FILES} 个文件，')]`));
  await driver.click(await driver.find(button('开始上传')));
  const stored = async () => (await fakeTree(cloud, DEMO.email)).filter((n) => smallMd5.has(n.path));
  // Progress, not a fixed time: the wait ends when every file is there, or when none has
  // arrived for a minute.
  let all = [];
  for (let movedAt = Date.now(); all.length < FOLDER_FILES && Date.now() - movedAt < 60000; ) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const nodes = await stored();
    if (nodes.length !== all.length) movedAt = Date.now();
    all = nodes;
  }
  equal('every file of the picked folder reaches the service, none left behind', all.length, FOLDER_FILES);
  equal('each is held with its bytes', all.filter((n) => n.md5 !== smallMd5.get(n.path)).length, 0);

  await openDrawer();
  const png = await driver.screenshot();
  fs.writeFileSync(path.join(artifactsDir(), 'desktop-upload.png'), Buffer.from(png, 'base64'));
  check('the drawer with the uploads is kept as artifacts/desktop-upload.png', true);

  await driver.close().catch(() => undefined);
  await cloud.close();
  openbox.kill();
}

await runShellSuite('harbex-desktop-upload-', main);
