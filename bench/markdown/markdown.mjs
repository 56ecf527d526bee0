// renderMarkdown in headless Chromium: 200,000 characters of mixed Markdown (target: under
// 200 ms), and each hostile form at 100,000, 200,000 and 400,000 characters (target: linear,
// doubling the input at most doubles the time, within 30 %).
/* global console, window -- node script; page.evaluate callbacks run in the page */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { HOSTILE, mixedMarkdown } from './inputs.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const server = await createServer({
  configFile: false,
  root: join(root, 'bench/markdown/page'),
  logLevel: 'warn',
  resolve: { alias: { '@harbex/core': join(root, 'packages/core/src'), '@harbex/shared': join(root, 'packages/shared/src') } },
  server: { host: '127.0.0.1', port: 0, hmr: false, fs: { allow: [root] } },
});
await server.listen();
const profile = mkdtempSync(join(tmpdir(), 'harbex-markdown-bench-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let failed = false;
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(server.resolvedUrls.local[0]);
  await page.waitForFunction(() => typeof window.markdownBench === 'function');
  const time = (source, rounds = 5) => page.evaluate(([s, r]) => window.markdownBench(s, r), [source, rounds]);

  const mixed = mixedMarkdown(200_000);
  await time(mixed, 3); // warm the JIT
  const { ms, bytes } = await time(mixed, 7);
  const ok = ms < 200;
  failed ||= !ok;
  console.log(`markdown mixed     200,000 chars -> ${bytes.toLocaleString('en-US')} bytes of HTML in ${ms.toFixed(1)} ms (target < 200 ms) ${ok ? 'ok' : 'MISSED'}`);

  for (const [name, make] of Object.entries(HOSTILE)) {
    const sizes = [100_000, 200_000, 400_000];
    const times = [];
    for (const n of sizes) {
      const source = make(n);
      await time(source, 2);
      times.push((await time(source, 7)).ms);
    }
    // Below a few milliseconds the timer's grain dominates; such inputs are linear enough.
    const ratios = [times[1] / Math.max(times[0], 1), times[2] / Math.max(times[1], 1)];
    const linear = ratios.every((r, i) => r <= 2.6 || times[i + 1] < 5);
    failed ||= !linear;
    const shown = times.map((t) => `${t.toFixed(1)}`).join(' / ');
    console.log(`markdown ${name.padEnd(20)} ${shown} ms at 100k / 200k / 400k, doubling x${ratios.map((r) => r.toFixed(2)).join(', x')} ${linear ? 'ok' : 'MISSED'}`);
  }
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
if (failed) console.log('markdown: a target was missed');
