// The organisation picker of the share dialog with 5,000 members in 500 nested departments, in
// headless Chromium against the fake cloud service: the time from each keystroke in the filter
// (the input event) to the painted tree (the frame after it has been drawn), for every prefix of
// a few queries and the clearing between them, round after round.
// Target: under 100 ms at the 95th percentile.
//   node bench/org-picker.mjs [--web DIR] [--rounds N]
/* global console, process, document, performance, requestAnimationFrame, window, setTimeout -- page callbacks run in the page */
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium } from '../e2e/support/chromium.mjs';
import { webDist } from '../e2e/support/repo.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';
import { DEPARTMENTS, MEMBERS, ms, organisation, percentile, QUERIES } from './org/organisation.mjs';

const { values } = parseArgs({ options: { web: { type: 'string' }, rounds: { type: 'string', default: '5' } } });
const web = values.web ? resolve(values.web) : webDist;
const ROUNDS = Number(values.rounds);

const cloud = await startFakeCloud({ port: 0, web });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
const { departments, members } = organisation();
const demoDept = departments[1].ext_id;
await control('POST', '/org', {
  departments,
  members: [
    { email: DEMO.email, dept_ext_id: demoDept },
    ...members.map((m, i) => ({ email: `bench${i}@harbex.test`, name: m.name, dept_ext_id: m.dept_ext_id })),
  ],
});
await control('POST', '/files', { email: DEMO.email, path: '/方案.txt', content: '方案' });

const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.goto(`${cloud.origin}/harbex/`);
await page.getByLabel('邮箱').fill(DEMO.email);
await page.locator('input[autocomplete="current-password"]').fill(DEMO.password);
await page.getByRole('button', { name: '登录', exact: true }).click();
const row = page.locator('[data-node-id]').filter({ hasText: '方案.txt' }).first();
await row.hover();
await row.getByRole('button', { name: '更多' }).click();
await page.getByRole('menuitem', { name: '分享' }).click();
await page.getByRole('radio', { name: '企业内' }).click();
await page.getByRole('radio', { name: '指定范围' }).click();
const picker = page.getByRole('dialog', { name: '选择成员' });
await picker.getByRole('treeitem').first().waitFor({ timeout: 30000 });
const field = picker.getByRole('searchbox');
await field.focus();

// Each input event is timed to the end of the frame that draws its result.
await page.evaluate(() => {
  window.__keys = [];
  document.addEventListener(
    'input',
    (e) => {
      const at = e.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - at), 0));
    },
    true,
  );
});
const taken = () => page.evaluate(() => window.__keys.length);
async function press(action) {
  const before = await taken();
  await action();
  await page.waitForFunction((n) => window.__keys.length > n, before);
}

for (let round = 0; round < ROUNDS; round++) {
  for (const query of QUERIES) {
    for (const char of query) await press(() => page.keyboard.insertText(char));
    await press(async () => {
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
    });
  }
}
const times = (await page.evaluate(() => window.__keys)).sort((a, b) => a - b);
const rows = await picker.getByRole('treeitem').count();
console.log(`organisation: ${MEMBERS} members in ${DEPARTMENTS} nested departments; ${rows} tree rows drawn with an empty filter`);
console.log(`keystroke to painted tree over ${times.length} keystrokes (${QUERIES.join(', ')}, each cleared; ${ROUNDS} rounds):`);
console.log(`  median ${ms(percentile(times, 50))}, p95 ${ms(percentile(times, 95))}, max ${ms(times[times.length - 1])} (target p95 < 100 ms)`);
await browser.close();
await cloud.close();
process.exit(0);
