// Production bundle sizes of the web client, plain and brotli (quality 11, as embedded), beside
// the reference build's. Targets: loader + wide-screen + shared JS at most the reference's
// 558,007 plain bytes, and loader + mobile + shared JS at most its 473,640.
//   node bench/web.mjs [DIST]   (default apps/web/dist)
/* global console, process -- run by node from bench/web.sh */
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = process.argv[2] ? resolve(process.argv[2]) : join(dirname(fileURLToPath(import.meta.url)), '../apps/web/dist');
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
const measured = {};
for (const [part, name] of Object.entries(files)) {
  const [plain, br] = size(name);
  const [rp, rb] = REFERENCE[part];
  measured[part] = [plain, br];
  console.log(`${part.padEnd(13)} ${(name ?? '-').padEnd(30)} ${fmt(plain)} ${fmt(br)} | ${fmt(rp)} ${fmt(rb)}  ${(plain / rp).toFixed(2)}`);
}
// What a browser loads before the first screen of each interface.
for (const entry of ['wide-screen', 'mobile']) {
  const parts = ['loader', entry, 'shared'];
  const plain = parts.reduce((sum, part) => sum + measured[part][0], 0);
  const br = parts.reduce((sum, part) => sum + measured[part][1], 0);
  const ref = parts.reduce((sum, part) => sum + REFERENCE[part][0], 0);
  console.log(`loader + ${entry} + shared JS: ${plain.toLocaleString('en-US')} plain (${br.toLocaleString('en-US')} brotli)`);
  console.log(`  reference: ${ref.toLocaleString('en-US')} plain; ratio ${(plain / ref).toFixed(3)} (target <= 1.000)`);
}
const all = readdirSync(assets).length + 3;
console.log(`files in the build: ${all} (reference 13)`);
