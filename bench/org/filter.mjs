// Filtering the organisation picker's tree as the user types: 5,000 members in 500 nested
// departments, every prefix of a few queries, timed in Node around the pure `filterTree` (the
// painted tree is measured with the picker screen). Budget: a keystroke's whole path to the
// painted tree under 100 ms at the 95th percentile, so the filter should take a small part of it.
/* global console, process -- node script */
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { createServer } from 'vite';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const DEPARTMENTS = 500;
const MEMBERS = 5000;
const ROUNDS = 200;

// A fixed pseudo-random sequence, so every run filters the same organisation.
let seed = 20240611;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const pick = (list) => list[Math.floor(next() * list.length)];

const UNITS = ['研发', '产品', '市场', '销售', '财务', '人力', '法务', '运营', '设计', '客服', '采购', '质量'];
const KINDS = ['中心', '部', '组', '室', '项目组'];
const SURNAMES = [...'王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈'];
const GIVEN = [...'伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉建国志浩宇轩然子涵欣怡梓萱'];

function organisation() {
  const departments = [];
  for (let i = 0; i < DEPARTMENTS; i++) {
    // Five children per department: a tree about five levels deep, as real directories are.
    const parent = i === 0 ? null : `d${Math.floor((i - 1) / 5)}`;
    departments.push({ ext_id: `d${i}`, name: i === 0 ? '汀岚集团' : `${pick(UNITS)}${i}${pick(KINDS)}`, parent_ext_id: parent });
  }
  const members = [];
  for (let i = 0; i < MEMBERS; i++) {
    const name = pick(SURNAMES) + pick(GIVEN) + (next() < 0.6 ? pick(GIVEN) : '');
    members.push({ id: String(1700000000000000 + i), name, dept_ext_id: `d${Math.floor(next() * DEPARTMENTS)}` });
  }
  // A few people of departments the directory has not synchronised yet.
  for (let i = 0; i < 50; i++) members.push({ id: String(1800000000000000 + i), name: `外包${i}`, dept_ext_id: `x${i}` });
  return { departments, members };
}

const prefixes = (text) => [...text].map((_, i) => [...text].slice(0, i + 1).join(''));
const QUERIES = ['研发1', '王芳', '质量2', 'zz', '外包3'];
const KEYSTROKES = QUERIES.flatMap(prefixes);

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const ms = (v) => `${v.toFixed(3)} ms`;

const server = await createServer({
  configFile: false,
  root,
  logLevel: 'warn',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false },
  resolve: { alias: { '@harbex/core': join(root, 'packages/core/src'), '@harbex/shared': join(root, 'packages/shared/src') } },
});
try {
  const { buildOrgTree, filterTree } = await server.ssrLoadModule('/packages/core/src/org/tree.ts');
  const { departments, members } = organisation();

  const builds = [];
  let tree;
  for (let i = 0; i < 50; i++) {
    const t0 = performance.now();
    tree = buildOrgTree(departments, members);
    builds.push(performance.now() - t0);
  }

  // Warm up, then time every keystroke of every query, round after round.
  for (const q of KEYSTROKES) filterTree(tree, q);
  const times = [];
  let kept = 0;
  for (let round = 0; round < ROUNDS; round++) {
    for (const q of KEYSTROKES) {
      const t0 = performance.now();
      const out = filterTree(tree, q);
      times.push(performance.now() - t0);
      kept += out.length;
    }
  }
  times.sort((a, b) => a - b);
  builds.sort((a, b) => a - b);
  console.log(`organisation: ${MEMBERS + 50} members in ${DEPARTMENTS} nested departments (+ unassigned)`);
  console.log(`buildOrgTree: median ${ms(percentile(builds, 50))}, p95 ${ms(percentile(builds, 95))}`);
  console.log(`filterTree over ${times.length} keystrokes (${KEYSTROKES.length} per round: ${QUERIES.join(', ')}):`);
  console.log(`  median ${ms(percentile(times, 50))}, p95 ${ms(percentile(times, 95))}, max ${ms(times[times.length - 1])}`);
  console.log(`  p95 is ${((percentile(times, 95) / 100) * 100).toFixed(2)} % of the 100 ms keystroke-to-paint budget (roots kept: ${kept})`);
} finally {
  await server.close();
}
process.exit(0);
