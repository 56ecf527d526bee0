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
// The loader imports the wide-screen entry first, then the mobile one; each import names the
// chunks the browser fetches with it (its static imports), by index into one shared list.
const depList = JSON.parse(loaderText.match(/m\.f=(\[[^\]]*\])/)[1]).map((p) => p.replace('assets/', ''));
const imports = [...loaderText.matchAll(/__vite__mapDeps\(\[([\d,]*)\]\)/g)].map((m) => m[1].split(',').map(Number));
const [pcFiles, mobileFiles] = imports.map((indexes) => indexes.map((i) => depList[i]));
const [pc, mobile] = [pcFiles[0], mobileFiles[0]];
// What both entries fetch is shared; the largest such script is the shared chunk proper.
const size = (name) => {
  if (!name) return [0, 0];
  const bytes = readFileSync(join(assets, name));
  const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
  return [bytes.length, packed.length];
};
const scripts = (list) => list.filter((f) => f.endsWith('.js'));
const sharedFiles = scripts(pcFiles).filter((f) => mobileFiles.includes(f));
const shared = [...sharedFiles].sort((a, b) => size(b)[0] - size(a)[0])[0];

const REFERENCE = {
  loader: [2574, 1177],
  'wide-screen': [246345, 63791],
  mobile: [161978, 43001],
  shared: [309088, 94237],
};
const REFERENCE_CSS = { 'wide-screen': 141451, mobile: 141451 + 53602 };
const files = { loader, 'wide-screen': pc, mobile, shared };
const fmt = (n) => n.toLocaleString('en-US').padStart(9);

console.log('part          file                              plain    brotli | ref plain ref brotli  ratio');
for (const [part, name] of Object.entries(files)) {
  const [plain, br] = size(name);
  const [rp, rb] = REFERENCE[part];
  console.log(`${part.padEnd(13)} ${(name ?? '-').padEnd(30)} ${fmt(plain)} ${fmt(br)} | ${fmt(rp)} ${fmt(rb)}  ${(plain / rp).toFixed(2)}`);
}
// What a browser loads before the first screen of each interface: the loader and every script
// the entry's import fetches (small chunks split off the shared one included).
for (const [entry, list] of [['wide-screen', pcFiles], ['mobile', mobileFiles]]) {
  const all = [loader, ...scripts(list)];
  const plain = all.reduce((sum, f) => sum + size(f)[0], 0);
  const br = all.reduce((sum, f) => sum + size(f)[1], 0);
  const ref = REFERENCE.loader[0] + REFERENCE[entry][0] + REFERENCE.shared[0];
  console.log(`loader + ${entry} + shared JS (${all.length} files): ${plain.toLocaleString('en-US')} plain (${br.toLocaleString('en-US')} brotli)`);
  console.log(`  reference: ${ref.toLocaleString('en-US')} plain; ratio ${(plain / ref).toFixed(3)} (target <= 1.000)`);
  const css = list.filter((f) => f.endsWith('.css')).reduce((sum, f) => sum + size(f)[0], 0);
  console.log(`  its style sheets: ${css.toLocaleString('en-US')} plain (reference ${REFERENCE_CSS[entry].toLocaleString('en-US')})`);
}
const all = readdirSync(assets).length + 3;
console.log(`files in the build: ${all} (reference 13)`);
