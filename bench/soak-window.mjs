// The real shell window left open for a long while, under Xvfb and WebKitWebDriver, against the
// fake cloud service: the service pushes two realtime events a second (`node.updated` for a file
// of the open folder and share notices, alternating) while a scripted user browses into a
// folder, previews a file and reads it for a few seconds while it keeps changing, closes it and
// goes back, over and over. Every 30 s it samples the
// anonymous memory and the PSS of the shell, its web process and its network process
// (/proc/PID/smaps_rollup), and prints each one's slope after the warm-up. The window serves the
// web build compiled into the shell, as users run it. Needs the gateway's port 17321: run it in
// a network namespace of its own on a shared machine (bench/soak.sh does).
// The loop finds what it clicks by its place on screen (Driver.pointAt) and clicks with the real
// pointer, so no element reference of the driver's is held in the page it measures.
//   node bench/soak-window.mjs [--minutes 20] [--warmup 5]
/* global console, process -- run by node */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { requireBuilt, shellBin, webDist } from '../e2e/support/repo.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';
import { GATEWAY_PORT, pause, portOpen, shellEnv, startDriver, startWindowManager, until } from '../e2e/support/webdriver.mjs';
import { windowProcesses } from '../e2e/support/processes.mjs';
import { button, nameIn, PANE, paneFor, rowOf } from '../e2e/support/windowPane.mjs';
import { READ_MS, seedSoakFolder, slope, SOAK_FOLDER, startPushing } from './soak/flow.mjs';

const { values } = parseArgs({ options: { minutes: { type: 'string', default: '20' }, warmup: { type: 'string', default: '5' } } });
const minutes = Number(values.minutes);
const warmup = Number(values.warmup);

requireBuilt({ web: true, shell: true });
const children = [];
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'harbex-soak-'));
const dataDir = path.join(temp, 'data');
fs.mkdirSync(dataDir, { recursive: true });
const finish = (code) => {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill();
  fs.rmSync(temp, { recursive: true, force: true });
  process.exit(code);
};

// --- the processes' memory ---------------------------------------------------------------------
/** Anonymous memory and PSS in MiB. */
function memory(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0) / 1024;
  return { anon: field('Anonymous'), pss: field('Pss') };
}

// --- the run ----------------------------------------------------------------------------------
try {
  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  await startWindowManager(children);
  const cloud = await startFakeCloud({ port: 0, web: webDist });
  const control = (method, route, body) => fakeControl(cloud, method, route, body);
  const { folderId, files } = await seedSoakFolder(cloud, DEMO.email);
  const env = shellEnv({ dataDir, web: cloud.origin, api: cloud.origin });
  delete env.HARBEX_WEB_DEV; // the web build compiled into the shell, as users run it
  const driver = await startDriver(children, env);
  const driverPid = children[children.length - 1].pid;
  await driver.open(shellBin);
  await driver.signIn(DEMO.email, DEMO.password);
  await driver.wait('the realtime channel', "//*[contains(concat(' ', @class, ' '), ' chip ') and contains(concat(' ', @class, ' '), ' rt ') and contains(concat(' ', @class, ' '), ' on ')]", 30000);
  const procs = windowProcesses(driverPid);
  if (!procs.shell || !procs.web || !procs.network) throw new Error(`the window's processes: ${JSON.stringify(procs)}`);

  const pusher = startPushing(control, DEMO.email, files, folderId);
  const started = Date.now();
  const samples = { shell: [], web: [], network: [] };
  let nextSample = 0;
  let loops = 0;
  let failures = 0;
  const crumbRoot = "//*[contains(concat(' ', @class, ' '), ' crumbs ')]//button[normalize-space(.)='我的文件']";
  const pointed = (what, xpath, timeoutMs) => until(what, () => driver.pointAt(xpath), timeoutMs);
  const shown = async (xpath) => Boolean(await driver.pointAt(xpath));
  // A realtime refresh may redraw a row between the two clicks of a double click: tried again.
  const openByDoubleClick = async (what, xpath, opened, timeoutMs) => {
    for (let attempt = 1; ; attempt += 1) {
      await driver.clickAt(await pointed(what, xpath), 2);
      try {
        return await until(`${what} to open`, opened, timeoutMs);
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  };
  while ((Date.now() - started) / 60000 < minutes) {
    const node = files[loops % files.length];
    const file = node.path.split('/').pop();
    try {
      await openByDoubleClick(`the folder ${SOAK_FOLDER}`, nameIn(SOAK_FOLDER), () => shown(rowOf(file)), 5000);
      await openByDoubleClick(`the row ${file}`, nameIn(file), () => shown(paneFor(file)), 3000);
      pusher.focus(node);
      await pause(READ_MS); // the user reads while the file changes
      pusher.focus(null);
      await driver.clickAt(await pointed('the close button', button('关闭', PANE)));
      await until('the pane to close', async () => !(await shown(PANE)));
      await driver.clickAt(await pointed('the crumb of the drive', crumbRoot));
      await pointed('the drive root', nameIn(SOAK_FOLDER), 15000);
    } catch (error) {
      failures += 1;
      if (failures > 20) throw error;
      console.log(`soak: a browse step failed (${String(error.message).split('\n')[0]}); going on`);
      const back = await driver.pointAt(crumbRoot).catch(() => null);
      if (back) await driver.clickAt(back).catch(() => {});
    }
    loops += 1;
    const elapsed = (Date.now() - started) / 60000;
    if (elapsed * 60 >= nextSample) {
      nextSample += 30;
      const line = [`t=${elapsed.toFixed(1)}min`];
      for (const [role, pid] of Object.entries(procs)) {
        // A process that ended mid-run (WebKit's web process can crash in the software GL
        // rasteriser under Xvfb) leaves no slope worth printing: say which and when.
        if (!fs.existsSync(`/proc/${pid}`)) throw new Error(`the ${role} process (${pid}) ended at t=${elapsed.toFixed(1)}min; the kernel log (dmesg) says whether it crashed`);
        const m = memory(pid);
        samples[role].push([elapsed, m]);
        line.push(`${role} anon=${m.anon.toFixed(1)} pss=${m.pss.toFixed(1)}`);
      }
      // What the page itself holds, as WebKit counts it: elements and buffered performance entries.
      const held = await driver
        .script("return [document.getElementsByTagName('*').length, performance.getEntries().length];")
        .catch(() => ['?', '?']);
      console.log(`${line.join('  ')} MiB elements=${held[0]} perf-entries=${held[1]} loops=${loops} events=${pusher.sent()}`);
    }
  }
  pusher.stop();
  await driver.close().catch(() => {});
  await cloud.close();
  console.log(`\nloops=${loops} events=${pusher.sent()} browse-failures=${failures}`);
  for (const [role, list] of Object.entries(samples)) {
    const after = list.filter(([t]) => t >= warmup);
    const s = (key) => (after.length >= 2 ? slope(after.map(([t, m]) => [t, m[key]])).toFixed(3) : 'n/a');
    console.log(`${role}-anon-slope-mib-per-min=${s('anon')} ${role}-pss-slope-mib-per-min=${s('pss')}`);
  }
  finish(0);
} catch (error) {
  console.log(`soak: ${error.stack || error}`);
  for (const c of children) if (c.output) console.log(`--- ${c.spawnargs.join(' ')}\n${c.output.slice(-3000)}`);
  finish(1);
}
