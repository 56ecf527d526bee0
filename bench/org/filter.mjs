// Filtering the organisation picker's tree as the user types: 5,000 members in 500 nested
// departments, every prefix of a few queries, timed in Node around the pure `filterTree` (the
// painted tree is measured with the picker screen). Budget: a keystroke's whole path to the
// painted tree under 100 ms at the 95th percentile, so the filter should take a small part of it.
/* global console, process -- node script */
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { createServer } from 'vite';
import { DEPARTMENTS, KEYSTROKES, MEMBERS, ms, organisation, percentile, QUERIES } from './organisation.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const ROUNDS = 200;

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
