// The page's MD5 throughput in headless Chromium over 256 MiB, beside md5sum over the same bytes.
// Target: at least half of md5sum's throughput.
/* global process, Buffer, console, window -- node script; page.evaluate callbacks run in the page */
import { execFileSync } from 'node:child_process';
import { createWriteStream, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { fillBlock } from './bytes.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const TOTAL = 256 * 1024 * 1024;
const BLOCK = 4 * 1024 * 1024;

const work = mkdtempSync(join(tmpdir(), 'harbex-md5-bench-'));
const file = join(work, 'data.bin');
const out = createWriteStream(file);
const block = new Uint8Array(BLOCK);
for (let at = 0; at < TOTAL; at += BLOCK) {
  fillBlock(block, at);
  if (!out.write(Buffer.from(block))) await new Promise((r) => out.once('drain', r));
}
await new Promise((r) => out.end(r));

execFileSync('md5sum', [file]); // warm the page cache
const t0 = process.hrtime.bigint();
const md5sum = execFileSync('md5sum', [file]).toString().split(/\s+/)[0];
const md5sumMs = Number(process.hrtime.bigint() - t0) / 1e6;

const server = await createServer({
  configFile: false,
  root: join(root, 'bench/upload/page'),
  logLevel: 'warn',
  resolve: { alias: { '@harbex/core': join(root, 'packages/core/src'), '@harbex/shared': join(root, 'packages/shared/src') } },
  server: { host: '127.0.0.1', port: 0, hmr: false, fs: { allow: [root] } },
});
await server.listen();
const profile = mkdtempSync(join(tmpdir(), 'harbex-md5-bench-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(server.resolvedUrls.local[0]);
  await page.waitForFunction(() => typeof window.md5Bench === 'function');
  await page.evaluate((n) => window.md5Bench(n), 16 * 1024 * 1024); // warm the JIT
  const { ms, digest } = await page.evaluate((n) => window.md5Bench(n), TOTAL);
  if (digest !== md5sum) throw new Error(`digest ${digest} differs from md5sum ${md5sum}`);
  const mb = TOTAL / 1024 / 1024;
  const page_ = mb / (ms / 1000);
  const ref = mb / (md5sumMs / 1000);
  console.log(`md5 page    ${page_.toFixed(0)} MiB/s (${ms.toFixed(0)} ms for ${mb} MiB)`);
  console.log(`md5 md5sum  ${ref.toFixed(0)} MiB/s (${md5sumMs.toFixed(0)} ms, file in the page cache)`);
  console.log(`md5 ratio   ${((page_ / ref) * 100).toFixed(0)} % of md5sum (target: at least 50 %)`);
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
}
