// The end-to-end upload rate: the page's upload engine in headless Chromium sends a 512 MiB file
// through the real gateway to the fake cloud on loopback. Beside it, the same bytes PUT straight
// to the fake cloud with curl (three parts at a time, as the engine sends them).
// Target: end-to-end at least 200 MB/s.
//   node bench/upload/e2e.mjs GATEWAY_BENCH_BINARY
// BENCH_UPLOAD_SOURCE: "page" (default) picks the file in the page's own file chooser; "shell"
// picks it in the gateway, as the desktop shell's chooser does, so that the page reads it through
// the gateway's ranged reads of picked files.
/* global process, Buffer, console, fetch, window -- node script; page.evaluate callbacks run in the page */
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { appendFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { fillBlock } from './bytes.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const TOTAL = Number(process.env.BENCH_UPLOAD_BYTES || 512 * 1024 * 1024);
const PART = 8 * 1024 * 1024; // the engine's part size
const BLOCK = 4 * 1024 * 1024; // the generator's block, as the page makes the file
const TARGET = 200; // MB/s
const SOURCE = process.env.BENCH_UPLOAD_SOURCE || 'page';
if (SOURCE !== 'page' && SOURCE !== 'shell') throw new Error('BENCH_UPLOAD_SOURCE is "page" or "shell"');
const SECRET = 'bench-gateway-secret-0123456789';
const gatewayBin = process.argv[2];
if (!gatewayBin) throw new Error('usage: node bench/upload/e2e.mjs GATEWAY_BENCH_BINARY');

const work = mkdtempSync(join(tmpdir(), 'harbex-upload-e2e-'));
const children = [];

// Starts a program and answers the first line of its standard output that matches `pattern`.
function startProgram(cmd, args, pattern, what) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(pattern);
      if (m) resolve(m);
    });
    child.once('exit', (code) => reject(new Error(`${what} exited (${code}) before it served:\n${err}`)));
  });
}

// Runs a program to its end without holding up this process's own connections: while a
// synchronous child runs, closed keep-alive connections go unnoticed and the next request may be
// sent on one of them. Rejects with the program's error output when it fails.
function runToEnd(cmd, args) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('close', (code) => (code === 0 ? resolve() : reject(new Error(`${cmd} failed (${code}): ${err}`))));
  });
}

async function call(origin, path, body, token) {
  const res = await fetch(`${origin}/harbex/api/v1${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body ?? {}),
  });
  const reply = await res.json();
  if (reply.code !== 0) throw new Error(`${path}: ${res.status} ${JSON.stringify(reply)}`);
  return reply.data;
}

const login = (origin) => call(origin, '/auth/email/login', { email: 'demo@harbex.test', password: 'harbex2024' });

const mbps = (bytes, ms) => bytes / 1e6 / (ms / 1000);

try {
  const [, origin] = await startProgram('node', [join(root, 'testing/fake-cloud/src/server.js'), '--port', '0'], /listening on (http:\/\/\S+)/, 'the fake cloud');

  // --- the file the page picks, its parts as files for curl, their MD5s and the whole file's ------
  const data = join(work, 'upload-bench.bin');
  writeFileSync(data, '');
  const whole = createHash('md5');
  const parts = [];
  const block = new Uint8Array(BLOCK);
  for (let index = 0; index * PART < TOTAL || (TOTAL === 0 && index === 0); index++) {
    const size = Math.min(PART, TOTAL - index * PART);
    const bytes = Buffer.alloc(size);
    for (let at = 0; at < size; at += BLOCK) {
      fillBlock(block, index * PART + at);
      bytes.set(block.subarray(0, Math.min(BLOCK, size - at)), at);
    }
    whole.update(bytes);
    const file = join(work, `part-${index}`);
    writeFileSync(file, bytes);
    appendFileSync(data, bytes);
    parts.push({ index, size, md5: createHash('md5').update(bytes).digest('hex'), file });
  }
  const md5 = whole.digest('hex');

  // --- the reference: curl straight to the fake cloud ---------------------------------------------
  const ref = await login(origin);
  const opened = await call(origin, '/upload/init', { parent_id: '0', name: 'reference.bin', size: TOTAL, md5, chunk_size: PART, parts: parts.map(({ index, size, md5: m }) => ({ index, size, md5: m })) }, ref.access_token);
  const urls = await call(origin, `/upload/${opened.upload_id}/url`, { part_indexes: parts.map((p) => p.index) }, ref.access_token);
  const curlArgs = ['--parallel', '--parallel-max', '3'];
  urls.parts.forEach((u, i) => {
    if (i > 0) curlArgs.push('--next');
    curlArgs.push('-sS', '--fail', '-o', '/dev/null', '-T', parts[u.index].file, '-H', `Content-MD5: ${u.headers['Content-MD5']}`, '-H', 'Expect:', u.url);
  });
  await runToEnd('cat', parts.map((p) => p.file)); // into the page cache
  const c0 = process.hrtime.bigint();
  await runToEnd('curl', curlArgs); // its parallel meter ignores -s, hence no standard output
  const curlMs = Number(process.hrtime.bigint() - c0) / 1e6;
  // Every part's MD5 was checked as it arrived. The session is dropped rather than completed, so
  // that the page's upload is not answered as an instant one.
  const held = await fetch(`${origin}/harbex/api/v1/upload/${opened.upload_id}/parts`, { headers: { authorization: `Bearer ${ref.access_token}` } }).then((r) => r.json());
  if (held.data?.indexes?.length !== parts.length) throw new Error(`the reference upload left ${JSON.stringify(held)}`);
  await call(origin, `/upload/${opened.upload_id}/abort`, {}, ref.access_token);
  for (const p of parts) rmSync(p.file);

  // --- the page behind the gateway ----------------------------------------------------------------
  const web = join(work, 'web');
  await build({
    configFile: false,
    root: join(root, 'bench/upload/e2e-page'),
    base: '/harbex/',
    logLevel: 'warn',
    resolve: { alias: { '@harbex/core': join(root, 'packages/core/src'), '@harbex/shared': join(root, 'packages/shared/src') } },
    build: { outDir: web, emptyOutDir: true },
  });
  const session = await login(origin);
  const picked = SOURCE === 'shell' ? ['--pick', data] : [];
  const [, port, pickToken] = await startProgram(
    gatewayBin,
    ['--api', origin, '--secret', SECRET, '--token', session.access_token, '--web-root', web, ...picked],
    SOURCE === 'shell' ? /^port=(\d+)\npick=(\S+)$/m : /^port=(\d+)$/m,
    'the gateway',
  );
  const gateway = `http://127.0.0.1:${port}`;

  const profile = join(work, 'chromium');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    await context.addCookies([{ name: 'harbex_gate', value: SECRET, domain: '127.0.0.1', path: '/', httpOnly: true, sameSite: 'Strict' }]);
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${gateway}/harbex/index.html`);
    await page.waitForFunction(() => typeof window.uploadBench === 'function');
    await page.setInputFiles('#pick', data);
    await runToEnd('cat', [data]); // into the page cache
    const shellPick = pickToken ? { token: pickToken, name: 'upload-bench.bin', size: TOTAL, modified: 0 } : undefined;
    const run = await page.evaluate((pick) => window.uploadBench(pick), shellPick);
    if (run.status !== 'done') throw new Error(`the page's upload ended ${run.status}: ${run.error}`);
    const node = await fetch(`${origin}/harbex/api/v1/nodes/${run.created}`, { headers: { authorization: `Bearer ${session.access_token}` } }).then((r) => r.json());
    if (node.data?.md5 !== md5 || node.data?.size !== TOTAL) throw new Error(`the service holds ${JSON.stringify(node)}`);

    const mib = TOTAL / 1024 / 1024;
    const e2e = mbps(TOTAL, run.ms);
    const sending = mbps(TOTAL, run.ms - run.hashMs);
    const direct = mbps(TOTAL, curlMs);
    const from = SOURCE === 'shell' ? 'picked in the shell, read through the gateway' : "picked in the page's chooser";
    console.log(`upload e2e      ${e2e.toFixed(0)} MB/s (${run.ms.toFixed(0)} ms for ${mib} MiB ${from}: page engine -> gateway -> fake cloud, MD5 and parts)`);
    console.log(`upload parts    ${sending.toFixed(0)} MB/s (${(run.ms - run.hashMs).toFixed(0)} ms after ${run.hashMs.toFixed(0)} ms of hashing)`);
    console.log(`upload curl     ${direct.toFixed(0)} MB/s (${curlMs.toFixed(0)} ms: the same parts PUT straight to the fake cloud, 3 at a time)`);
    console.log(`upload target   ${(e2e / TARGET).toFixed(2)} x 200 MB/s: ${e2e >= TARGET ? 'met' : 'missed'}; e2e is ${((e2e / direct) * 100).toFixed(0)} % of curl`);
  } finally {
    await context.close();
  }
} finally {
  for (const child of children) child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
