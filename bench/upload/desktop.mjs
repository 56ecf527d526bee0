// Uploads from the desktop window: a file picked in the real GTK chooser of the shell under Xvfb
// goes through the system web view's upload engine, the gateway's ranged reads of picked files
// and its forwarding, to the fake cloud on loopback. Prints the end-to-end rate and its two
// phases (hashing, parts) beside md5sum over the same file. No target: the rate of the road is
// bound by the system web view. Run inside dbus-run-session + scripts/with-desktop.
//   BENCH_UPLOAD_BYTES  the file's size (default 536870912)
/* global process, console, setTimeout -- node script */
import { randomBytes } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../../testing/fake-cloud/src/server.js';
import { requireBuilt, shellBin, webDist } from '../../e2e/support/repo.mjs';
import { DEMO } from '../../e2e/support/servers.mjs';
import { DRAWER_BUTTON, drawerRow } from '../../e2e/support/transferDrawer.mjs';
import {
  GATEWAY_PORT,
  portOpen,
  runShellSuite,
  shellEnv,
  startDriver,
  startWindowManager,
  until,
} from '../../e2e/support/webdriver.mjs';

const TOTAL = Number(process.env.BENCH_UPLOAD_BYTES || 512 * 1024 * 1024);
const NAME = 'upload-bench.bin';
const ROW = drawerRow(NAME);
const mbps = (bytes, ms) => (bytes / 1e6 / (ms / 1000)).toFixed(0);

function writeFile(file) {
  const fd = fs.openSync(file, 'w');
  const block = 16 * 1024 * 1024;
  for (let at = 0; at < TOTAL; at += block) fs.writeSync(fd, randomBytes(Math.min(block, TOTAL - at)));
  fs.closeSync(fd);
}

function md5sumMs(file) {
  spawnSync('cat', [file], { stdio: 'ignore' }); // into the page cache, as for the upload
  const t0 = process.hrtime.bigint();
  const run = spawnSync('md5sum', [file], { stdio: 'ignore' });
  if (run.status !== 0) throw new Error('md5sum failed');
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

async function main({ children, temp }) {
  requireBuilt({ web: true, shell: true });
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  const openbox = await startWindowManager(children);
  const cloud = await startFakeCloud({ port: 0, web: webDist });
  const dataDir = path.join(temp, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  const file = path.join(temp, NAME);
  writeFile(file);
  const md5Ms = md5sumMs(file);

  const driver = await startDriver(children, shellEnv({ dataDir, web: cloud.origin, api: cloud.origin }));
  await driver.open(shellBin);
  await driver.signIn(DEMO.email, DEMO.password);
  await driver.uploadThroughChooser(file, NAME);
  const started = Date.now();
  await driver.click(await driver.wait('the transfer centre', DRAWER_BUTTON));

  // The drawer row's state, sampled: its changes mark the phases.
  const seen = {};
  for (;;) {
    const state = await driver.script(
      `var li = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       var s = li && li.querySelector('.tx-state'); return s ? s.textContent : null;`,
      [ROW],
    );
    if (state && !(state in seen)) seen[state] = Date.now() - started;
    if (state === '已完成') break;
    if (['失败', '已过期', '已暂停'].includes(state)) throw new Error(`the upload ended ${state}`);
    if (!state && Date.now() - started > 60000) throw new Error('the upload has no row in the transfer centre');
    if (Date.now() - started > 600000) throw new Error('the upload took over ten minutes');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const total = seen['已完成'];
  const hashing = seen['上传中'] ?? total;
  console.log(`upload desktop  ${mbps(TOTAL, total)} MB/s (${total} ms for ${TOTAL >> 20} MiB picked in the window's chooser: web view engine -> gateway -> fake cloud)`);
  console.log(`upload hashing  ${mbps(TOTAL, hashing)} MB/s (${hashing} ms; md5sum over the same file: ${mbps(TOTAL, md5Ms)} MB/s)`);
  console.log(`upload parts    ${mbps(TOTAL, total - hashing)} MB/s (${total - hashing} ms)`);

  await driver.close().catch(() => undefined);
  await cloud.close();
  openbox.kill();
}

await runShellSuite('harbex-upload-desktop-', main);
