// Production bundle sizes of the web client, plain and brotli (quality 11, as embedded), beside
// the reference build's. Target: loader + wide-screen + shared JS at most the reference's
// 558,007 plain bytes once the wide-screen interface is complete.
/* global console -- run by node from bench/web.sh */
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = join(dirname(fileURLToPath(import.meta.url)), '../apps/web/dist');
const assets = join(dist, 'assets');
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const loader = html.match(/assets\/(index-[\w-]+\.js)/)[1];
const loaderText = readFileSync(join(assets, loader), 'utf8');
// The loader imports the wide-screen entry first, then the mobile one.
const [pc, mobile] = [...loaderText.matchAll(/import\(`\.\/(main-[\w-]+\.js)`\)/g)].map((m) => m[1]);
const deps = JSON.parse(loaderText.match(/m\.f=(\[[^\]]*\])/)[1]).map((p) => p.replace('assets/', ''));
const shared = deps.find((d) => d.endsWith('.js') && d !== pc && d !== mobile);
const sharedCss = deps.find((d) => d.endsWith('.css') && !d.startsWith('main-'));
const mobileCss = deps.find((d) => d.endsWith('.css') && d.startsWith('main-'));

const REFERENCE = {
  loader: [2574, 1177],
  'wide-screen': [246345, 63791],
  mobile: [161978, 43001],
  shared: [309088, 94237],
  'shared css': [141451, 23149],
  'mobile css': [53602, 9908],
};
const files = { loader, 'wide-screen': pc, mobile, shared, 'shared css': sharedCss, 'mobile css': mobileCss };

const size = (name) => {
  if (!name) return [0, 0];
  const bytes = readFileSync(join(assets, name));
  const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
  return [bytes.length, packed.length];
};
const fmt = (n) => n.toLocaleString('en-US').padStart(9);

console.log('part          file                              plain    brotli | ref plain ref brotli  ratio');
const totals = [0, 0];
for (const [part, name] of Object.entries(files)) {
  const [plain, br] = size(name);
  const [rp, rb] = REFERENCE[part];
  if (['loader', 'wide-screen', 'shared'].includes(part)) {
    totals[0] += plain;
    totals[1] += br;
  }
  console.log(`${part.padEnd(13)} ${(name ?? '-').padEnd(30)} ${fmt(plain)} ${fmt(br)} | ${fmt(rp)} ${fmt(rb)}  ${(plain / rp).toFixed(2)}`);
}
const refTotal = 2574 + 246345 + 309088;
console.log(`loader + wide-screen + shared JS: ${totals[0].toLocaleString('en-US')} plain (${totals[1].toLocaleString('en-US')} brotli)`);
console.log(`reference: ${refTotal.toLocaleString('en-US')} plain; ratio ${(totals[0] / refTotal).toFixed(3)} (target <= 1.000)`);
const all = readdirSync(assets).length + 3;
console.log(`files in the build: ${all} (reference 13)`);
