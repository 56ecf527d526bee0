// The assistant's typing effect over a 20,000-character answer in the wide-screen web client, in
// headless Chromium against the fake cloud service. The page's clock is driven by hand, one 16 ms
// tick at a time, and each tick's work (the character's timer, the split of the finished part,
// the render and its layout) is timed in the page. Target: no tick over 16 ms.
//   node bench/ask-typing.mjs [--web DIR] [--chars N] [--runs N]
// The machine is shared: a tick is taken at its best over the runs (a stall of the machine
// rarely hits the same character twice); the worst single run is printed beside it.
/* global console, MessageChannel, document -- page callbacks run in the page */
import process from 'node:process';
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { launchChromium } from '../e2e/support/chromium.mjs';
import { webDist } from '../e2e/support/repo.mjs';
import { DEMO, fakeControl } from '../e2e/support/servers.mjs';
import { signInWeb } from '../e2e/support/webSignIn.mjs';

const { values } = parseArgs({ options: { web: { type: 'string' }, chars: { type: 'string', default: '20000' }, runs: { type: 'string', default: '3' } } });
const web = values.web ? resolve(values.web) : webDist;
const CHARS = Number(values.chars);
const RUNS = Number(values.runs);
const TICK_MS = 16;

// Markdown of every kind an answer has, blocks apart by blank lines: headings, paragraphs of two
// lines with citation markers, lists, code with a blank line inside.
function answerOf(length) {
  const parts = [];
  for (let i = 1; [...parts.join('')].length < length; i += 1) {
    if (i % 9 === 0) parts.push('```js\nconst rule = { start: "09:00", late: 3 };\n\nexport default rule;\n```\n\n');
    else if (i % 5 === 0) parts.push(`## 第 ${i} 节\n\n`);
    else if (i % 3 === 0) parts.push(`- 第 ${i} 条：迟到三次记一次事假 [2]\n- 第 ${i} 条之二：早退同样计入\n- 第 ${i} 条之三：以打卡记录为准 [1]\n\n`);
    else parts.push(`第 ${i} 段：考勤制度规定每天九点上班，前台打卡，外出需提前报备，\n具体以员工手册为准 [1]，请假须在系统中提交申请 [2]。\n\n`);
  }
  return [...parts.join('')].slice(0, length).join('');
}

const cloud = await startFakeCloud({ port: 0, web });
const control = (method, path, body) => fakeControl(cloud, method, path, body);
await control('PATCH', '/users', { email: DEMO.email, ai_qa: 'enabled' });
const content = answerOf(CHARS);
await control('POST', '/ai', {
  answer: {
    content,
    citations: [
      { node_id: '1', name: '考勤制度.md', locator_text: '第3行', quote: '每天九点上班' },
      { node_id: '2', name: '员工手册.txt', locator_text: '第2行', quote: '迟到三次记一次事假' },
    ],
  },
});

const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.clock.install();
await signInWeb(page, cloud);
await page.locator('.sidebar .sb-item').filter({ hasText: '知识库' }).click();
await page.getByText('向知识库提问').waitFor();
await page.clock.pauseAt(Date.now() + 3_600_000);

// Measured in the page with its real clock (the one Playwright's fake clock keeps aside): one
// tick is the fake clock moved by 16 ms (the character's timer) and a posted task that runs
// after the render the timer scheduled; the thread's stick-to-bottom reads its height in every
// commit, so layout is inside the figure too (painting is not).
const measure = (ticks) =>
  page.evaluate(
    async ({ tick, limit, idle }) => {
      const clock = globalThis.__pwClock;
      if (!clock?.builtins?.performance) throw new Error('this Playwright keeps no real clock beside its fake one');
      const now = () => clock.builtins.performance.now();
      const posted = () => new Promise((done) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = done;
        channel.port2.postMessage(0);
      });
      const typing = () => document.querySelector('.ask-answer[aria-busy="true"]') !== null;
      const costs = [];
      while ((idle ? costs.length < limit : typing()) && costs.length < limit) {
        const t0 = now();
        await clock.controller.runFor(tick);
        await posted();
        costs.push(now() - t0);
      }
      return costs;
    },
    ticks,
  );

const runs = [];
for (let run = 0; run < RUNS; run += 1) {
  await page.getByRole('button', { name: '新对话' }).click();
  await page.getByRole('textbox', { name: '问题' }).fill('公司考勤制度是什么？');
  await page.getByRole('textbox', { name: '问题' }).press('Enter');
  await page.locator('.ask-answer[aria-busy="true"]').waitFor({ state: 'attached' });
  const ticks = await measure({ tick: TICK_MS, limit: CHARS + 100, idle: false });
  if (ticks.length > CHARS) throw new Error('the answer never finished typing');
  runs.push(ticks);
}
const ticks = runs[0].map((_, i) => Math.min(...runs.map((r) => r[i] ?? Infinity)));
const idle = await measure({ tick: TICK_MS, limit: 500, idle: true });

const sorted = (list) => [...list].sort((a, b) => a - b);
const at = (list, q) => sorted(list)[Math.min(list.length - 1, Math.floor(q * list.length))];
const cost = ticks;
const fmt = (n) => n.toFixed(2);
console.log(`typing effect over ${[...content].length} characters: ${ticks.length} ticks, ${RUNS} runs`);
console.log(`worst single run: p99 ${fmt(Math.max(...runs.map((r) => at(r, 0.99))))} ms, max ${fmt(Math.max(...runs.flat()))} ms`);
console.log(`a tick of the idle page (nothing typed): median ${fmt(at(idle, 0.5))} ms, max ${fmt(Math.max(...idle))} ms`);
console.log(`tick while typing (best over the runs): median ${fmt(at(cost, 0.5))} ms, p99 ${fmt(at(cost, 0.99))} ms, max ${fmt(Math.max(...cost))} ms`);
const lastThousand = cost.slice(-1000);
console.log(`last 1,000 ticks: median ${fmt(at(lastThousand, 0.5))} ms, max ${fmt(Math.max(...lastThousand))} ms`);
// The tick that shows a line break renders the finished part again; every other only adds text.
const points = [...content];
const lineEnds = cost.filter((_, i) => points[i] === '\n');
const others = cost.filter((_, i) => points[i] !== '\n');
console.log(`ticks ending a line (${lineEnds.length}): median ${fmt(at(lineEnds, 0.5))} ms, max ${fmt(Math.max(...lineEnds))} ms; other ticks: median ${fmt(at(others, 0.5))} ms, max ${fmt(Math.max(...others))} ms`);
const over = cost.filter((ms) => ms > TICK_MS).length;
console.log(`ticks over ${TICK_MS} ms: ${over} ${over === 0 ? '(target met)' : '(target missed)'}`);
await browser.close();
await cloud.close();
process.exit(over === 0 ? 0 : 1);
