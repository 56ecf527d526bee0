// The shell's start-up time and memory beside a minimal WebKitGTK window on the same display.
// Run by bench/startup.sh inside dbus-run-session and scripts/with-desktop.
//
// Both windows show the same web client build: the shell from its gateway, the minimal window
// from a plain static server (the stamping server below), so that the ratios show what the
// shell adds around the page rather than what the page itself costs.
//
// Each run starts the program, and times from just before the start to:
//   - "line":  the shell's start line "桌面壳已打开 …" on stderr (for the minimal window: its
//              "opened", printed once the window is shown);
//   - "first": the page's first request to the service (the web client asks GET
//              /harbex/api/v1/auth/me), seen by a stamping server in front of the fake cloud;
//   - "paint": the window first showing page content (bench/startup/first_paint.cpp).
// Then, once the page has had BENCH_SETTLE_MS to settle, its memory: the resident set of the
// program's own process, and the proportional set (PSS, shared pages split fairly) of the
// program with every process it started (WebKit's web and network processes).
//
//   node startup.mjs SHELL_BINARY MINIMAL_BINARY PAINT_WATCH_BINARY   (BENCH_RUNS, BENCH_SETTLE_MS,
//   HARBEX_WEB_DIST: the web build the shell embeds, default apps/web/dist)
/* global process, console, performance, setTimeout -- run by node from bench/startup.sh */
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { startFakeCloud } from '../../testing/fake-cloud/src/server.js';
import { webDist } from '../../e2e/support/repo.mjs';

const [shellBin, minimalBin, paintBin] = process.argv.slice(2);
const runs = Number(process.env.BENCH_RUNS || 10);
const settleMs = Number(process.env.BENCH_SETTLE_MS || 2000);
const FIRST = '/harbex/api/v1/auth/me';
const LIMIT_MS = 60000;

const TYPES = { '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.html': 'text/html; charset=utf-8', '.png': 'image/png', '.svg': 'image/svg+xml', '.json': 'application/json' };

// The web build as a plain static server gives it: each file read and sent as it is, no
// compression or caching headers, names without "." answered with index.html.
function serveStatic(req, res) {
  const name = normalize(decodeURIComponent(req.url.split('?')[0]).replace(/^\/harbex\/?/, '/')).replace(/^\/+/, '');
  let file = join(webDist, name || 'index.html');
  const isFile = (f) => {
    try {
      return statSync(f).isFile();
    } catch {
      return false;
    }
  };
  if (name.includes('..') || (!isFile(file) && name.includes('.'))) {
    res.writeHead(404).end();
    return;
  }
  if (!isFile(file)) file = join(webDist, 'index.html');
  res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
  res.end(readFileSync(file));
}

// The fake cloud behind a server that notes when the page's first request arrives and serves
// the web build to the minimal window.
const cloud = await startFakeCloud({ port: 0 });
let waiting = null; // { resolve } of the run in progress
const stamp = http.createServer((req, res) => {
  if (!req.url.startsWith('/harbex/api/')) {
    serveStatic(req, res);
    return;
  }
  if (waiting && req.url.startsWith(FIRST)) {
    waiting.resolve(performance.now());
    waiting = null;
  }
  const up = http.request(cloud.origin + req.url, { method: req.method, headers: req.headers }, (r) => {
    res.writeHead(r.statusCode, r.headers);
    r.pipe(res);
  });
  up.on('error', () => res.destroy());
  req.pipe(up);
});
await new Promise((resolve) => stamp.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${stamp.address().port}`;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every process below `root`, itself included.
function tree(root) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parent) if (ppid === out[i]) out.push(pid);
  return out;
}

function kib(file, field) {
  try {
    const m = readFileSync(file, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function memory(pid) {
  const pss = tree(pid).reduce((sum, p) => sum + kib(`/proc/${p}/smaps_rollup`, 'Pss'), 0);
  return { rss: kib(`/proc/${pid}/status`, 'VmRSS'), pss, processes: tree(pid).length };
}

// One start: answers the times in ms from the start and the memory in KiB.
async function once(cmd, args, env, lineText) {
  let first;
  const firstSeen = new Promise((resolve) => (first = resolve));
  waiting = { resolve: first };
  const t0 = performance.now();
  const t0ns = process.hrtime.bigint();
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const watch = spawn(paintBin, [String(child.pid)], { stdio: ['ignore', 'pipe', 'inherit'] });
  let watched = '';
  watch.stdout.on('data', (d) => (watched += d));
  const painted = new Promise((resolve) => watch.on('exit', () => resolve(watched.match(/^painted (\d+)/m))));
  let err = '';
  let line;
  const lineSeen = new Promise((resolve) => {
    child.stderr.on('data', (d) => {
      err += d;
      if (line === undefined && err.includes(lineText)) {
        line = performance.now() - t0;
        resolve();
      }
    });
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const timeout = pause(LIMIT_MS).then(() => 'timeout');
  try {
    const ended = await Promise.race([lineSeen, exited, timeout]);
    if (line === undefined) throw new Error(`${cmd} ${ended === 'timeout' ? 'timed out' : `exited (${ended})`} before "${lineText}":\n${err}`);
    const firstAt = await Promise.race([firstSeen, exited.then(() => 'exited'), timeout]);
    if (typeof firstAt !== 'number') throw new Error(`${cmd}: the page sent no request to the service (${firstAt}):\n${err}`);
    const paintAt = await Promise.race([painted, timeout]);
    if (!Array.isArray(paintAt)) throw new Error(`${cmd}: the window showed no page content:\n${err}`);
    await pause(settleMs);
    return { line, first: firstAt - t0, paint: Number(BigInt(paintAt[1]) - t0ns) / 1e6, ...memory(child.pid) };
  } finally {
    waiting = null;
    if (watch.exitCode === null) watch.kill('SIGTERM');
    child.kill('SIGTERM');
    const gone = await Promise.race([exited, pause(10000).then(() => 'stuck')]);
    if (gone === 'stuck') {
      child.kill('SIGKILL');
      await exited;
    }
  }
}

const data = mkdtempSync(join(tmpdir(), 'harbex-startup-bench-'));
const shellEnv = { ...process.env, HARBEX_DATA_DIR: data, HARBEX_API_ORIGIN: origin };
const shell = () => once(shellBin, [], shellEnv, '桌面壳已打开');
const minimal = () => once(minimalBin, [`${origin}/harbex/`], process.env, 'opened');

const results = { shell: [], minimal: [] };
try {
  // One start of each first, not counted: the shell's data folder, the web view's caches and
  // the file system cache are then as on any later start.
  await shell();
  await minimal();
  for (let i = 0; i < runs; i++) {
    results.shell.push(await shell());
    results.minimal.push(await minimal());
  }
} finally {
  stamp.close();
  await cloud.close();
  rmSync(data, { recursive: true, force: true });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const stat = (who, key) => median(results[who].map((r) => r[key]));
const ms = (v) => `${v.toFixed(0)} ms`;
const mib = (v) => `${(v / 1024).toFixed(1)} MiB`;
const rows = [
  ['start line / window shown', 'line', ms],
  ['page loaded (first request)', 'first', ms],
  ['first paint', 'paint', ms],
  ['resident, own process', 'rss', mib],
  ['PSS with WebKit processes', 'pss', mib],
];
console.log(`startup bench: median of ${runs} starts each, memory ${settleMs} ms after the page's first request`);
console.log(`${'measure'.padEnd(30)} ${'shell'.padStart(11)} ${'minimal'.padStart(11)} ${'ratio'.padStart(7)}`);
for (const [label, key, fmt] of rows) {
  const a = stat('shell', key);
  const b = stat('minimal', key);
  console.log(`${label.padEnd(30)} ${fmt(a).padStart(11)} ${fmt(b).padStart(11)} ${(a / b).toFixed(2).padStart(7)}`);
}
const span = (who, key) => {
  const xs = results[who].map((r) => r[key]);
  return `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
};
console.log(`spread (ms): shell line ${span('shell', 'line')}, first ${span('shell', 'first')}, paint ${span('shell', 'paint')}; minimal shown ${span('minimal', 'line')}, first ${span('minimal', 'first')}, paint ${span('minimal', 'paint')}`);
console.log(`processes: shell ${stat('shell', 'processes')}, minimal ${stat('minimal', 'processes')}`);
