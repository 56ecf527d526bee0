// The real shell window under bursts and bad input, driven through WebKitWebDriver under Xvfb
// with a private Secret Service: pickers, the clipboard, the remembered login, notifications,
// pause changes, a picked file swapped for a link, downloads, huge arguments and malformed
// messages. Each burst records the shell's resident memory, its thread count and the round
// trip of a plain command before, during and after it, and prints them as one table at the end.
//
//   HARBEX_SHELL_BIN      the shell binary (default build/harbex-desktop)
//   HARBEX_E2E_VERBOSE    print the output of the shell and the other programs

import fs from 'node:fs';
import path from 'node:path';
import { startFakeCloud } from '../testing/fake-cloud/src/server.js';
import { shellBin } from './support/repo.mjs';
import { listen } from './support/servers.mjs';
import {
  chooseInFileChooser,
  GATEWAY_PORT,
  portOpen,
  run,
  runShellSuite,
  shellEnv,
  startDriver,
  startWindowManager,
  until,
  windowsNamed,
} from './support/webdriver.mjs';

const CHOOSER_OPEN = '已经打开了一个选择窗口，请先在那里选好或取消';
const KEYCHAIN_BUSY = '系统安全存储正忙，请稍后再试';
const REPORT = 'report.txt';
const REPORT_BYTES = 'report bytes\n'.repeat(1000);

// --- the pages behind the gateway --------------------------------------------------------------

// A same-origin frame: it gets the relay's port (no bridge runs in frames), so it can send raw
// messages that the bridge would never form.
const frameHtml = `<!doctype html><html><head><meta charset="utf-8"><script>
window.addEventListener('message', function (e) {
  if (!e.data || e.data.harbexChannel !== 1 || !e.ports || !e.ports.length) return;
  var port = e.ports[0], answers = {};
  port.onmessage = function (m) { var d = JSON.parse(m.data); if (d.id) answers[d.id] = d.answer; };
  parent.__raw = { send: function (text) { port.postMessage(text); }, answers: answers };
});
</script></head><body>frame</body></html>`;

const indexHtml = `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>harbex-bursts</title>
<script>
window.__downloadFailures = [];
window.addEventListener('harbex-download-failed', function (e) { window.__downloadFailures.push(e.detail); });
</script></head>
<body><h1>突发测试页</h1><iframe src="/harbex/frame.html" style="width:10px;height:10px"></iframe></body></html>`;

function startPages() {
  return listen((req, res) => {
    const url = new URL(req.url, 'http://pages.invalid');
    if (url.pathname.endsWith(`/files/${REPORT}`)) {
      res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': `attachment; filename="${REPORT}"` });
      res.end(REPORT_BYTES);
      return;
    }
    if (url.pathname.endsWith('/files/broken.bin')) {
      // Promises more than it sends, then drops the connection: the download cannot complete.
      res.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': 'attachment; filename="broken.bin"',
        'content-length': '1048576',
      });
      res.write(Buffer.alloc(4096, 1));
      setTimeout(() => res.socket.destroy(), 200);
      return;
    }
    const page = url.pathname.endsWith('frame.html') ? frameHtml : indexHtml;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page);
  });
}

// --- the shell process as the system sees it ---------------------------------------------------

// The shell that WebKitWebDriver started: our binary with our data folder.
function findShell(dataDir) {
  const exe = fs.realpathSync(shellBin);
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== exe) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HARBEX_DATA_DIR=${dataDir}`)) return pid;
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

function processFigures(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))[1]);
  return { rssMiB: Math.round(field('VmRSS') / 102.4) / 10, threads: field('Threads') };
}

// The round trip of a plain command, timed in the page.
async function roundTrip(driver) {
  return driver.scriptAsync(`var t = performance.now();
    window.__HARBEX_SHELL__.closeAction().then(function () { done(Math.round(performance.now() - t)); },
      function () { done(-1); });`);
}

/**
 * Starts `start` (a page script that sets window.__burst.done when every call settled), times a
 * round trip while it runs, samples the threads until it is done, and answers the figures with
 * what the burst left in window.__burst.
 */
async function burst(driver, pid, name, start, { timeoutMs = 120000 } = {}) {
  const before = { ...processFigures(pid), rttMs: await roundTrip(driver) };
  const began = Date.now();
  await driver.script(`window.__burst = { done: false, results: [] }; ${start}`);
  let peakThreads = processFigures(pid).threads;
  let peakRss = processFigures(pid).rssMiB;
  const during = await roundTrip(driver);
  const result = await until(`the ${name} burst to settle`, async () => {
    const f = processFigures(pid);
    peakThreads = Math.max(peakThreads, f.threads);
    peakRss = Math.max(peakRss, f.rssMiB);
    const b = await driver.script('return window.__burst.done ? window.__burst : null;');
    return b;
  }, timeoutMs);
  const burstMs = Date.now() - began;
  const after = { ...processFigures(pid), rttMs: await roundTrip(driver) };
  return { figures: { name, before, during: { rttMs: during, peakThreads, peakRssMiB: peakRss }, after, burstMs }, result };
}

// Calls `expression` (with i) n times at once and collects [ok, value or message] per call.
const allAtOnce = (n, expression) => `var calls = [];
  for (var i = 0; i < ${n}; i++) calls.push((function (i) { return new Promise(function (resolve) { resolve(${expression}); }); })(i)
    .then(function (v) { return [true, v]; }, function (e) { return [false, e && e.message]; }));
  Promise.all(calls).then(function (r) { window.__burst.results = r; window.__burst.done = true; });`;

const tally = (results) =>
  results.reduce((acc, [ok, v]) => {
    const key = ok ? 'ok' : String(v);
    acc[key] = (acc[key] || 0) + 1;
    return acc;
  }, {});

// --- the run -------------------------------------------------------------------------------------

async function main(suite) {
  const { check, equal, children, temp } = suite;
  const dataDir = path.join(temp, 'data');
  const downloads = path.join(temp, 'Downloads');
  const bin = path.join(temp, 'bin');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.mkdirSync(bin, { recursive: true });
  // notify-send that records its arguments and takes a while, as a busy notification server does.
  const notices = path.join(temp, 'notices.log');
  // The body is the second argument after "--" (the app's name and icon come before it).
  fs.writeFileSync(path.join(bin, 'notify-send'), `#!/bin/sh\nwhile [ $# -gt 0 ] && [ "$1" != -- ]; do shift; done\nprintf '%s\\n' "$3" >> "${notices}"\nsleep 0.2\n`, { mode: 0o755 });

  await until('the gateway port to be free', async () => !(await portOpen(GATEWAY_PORT)), 60000);
  const openbox = await startWindowManager(children);
  const pages = await startPages();
  const cloud = await startFakeCloud({ port: 0 });
  const env = {
    ...shellEnv({ dataDir, web: pages.origin, api: cloud.origin }),
    PATH: `${bin}:${process.env.PATH}`,
    XDG_DOWNLOAD_DIR: downloads,
  };
  const driver = await startDriver(children, env);
  await driver.open(shellBin);
  await until('the test page through the gateway', async () => (await driver.title()) === 'harbex-bursts', 30000);
  const pid = await until('the shell process', () => findShell(dataDir));
  await until('the frame to hold the raw port', () => driver.script('return !!window.__raw;'));
  const table = [];
  // HARBEX_BURSTS_ONLY=7,9 runs only those bursts (when looking into one).
  const only = process.env.HARBEX_BURSTS_ONLY?.split(',').map(Number);
  const wanted = (n) => !only || only.includes(n);

  // 1. Pickers: one chooser at a time; every other pick is refused at once.
  if (wanted(1)) {
    await driver.script(`window.__first = null; window.__HARBEX_SHELL__.pickFiles().then(function (r) { window.__first = r; },
      function (e) { window.__first = e.message; });`);
    const chooser = await until('the first chooser', () => windowsNamed('选择文件')[0]);
    const { figures, result } = await burst(driver, pid, 'pickFiles ×1000 + pickFolder ×1000',
      allAtOnce(2000, 'i % 2 ? window.__HARBEX_SHELL__.pickFiles() : window.__HARBEX_SHELL__.pickFolder()'));
    table.push(figures);
    equal('2000 picks while a chooser is open are refused', tally(result.results), { [CHOOSER_OPEN]: 2000 });
    equal('one chooser on screen, no folder chooser', [windowsNamed('选择文件').length, windowsNamed('选择文件夹').length], [1, 0]);
    run('xdotool', ['windowactivate', '--sync', chooser]);
    run('xdotool', ['key', 'Escape']);
    equal('the open chooser still answers its own pick', await until('the cancel', () => driver.script('return window.__first;')), []);
  }

  // 2. Clipboard: concurrent reads of a 1 MiB clipboard each get the text; the window keeps answering.
  if (wanted(2)) {
    const BIG = "'  ' + 'ab云'.repeat(209715) + ' \\t'";  // 1 MiB of UTF-8, blanks at both ends
    // xclip stays behind to serve the selection, so its output is not waited for.
    run('xclip', ['-selection', 'clipboard'], { input: new Function(`return ${BIG}`)(), stdio: ['pipe', 'ignore', 'ignore'] });
    await driver.script(`window.__want = ${BIG};`);
    const same = 'window.__HARBEX_SHELL__.readClipboard().then(function (t) { return t === window.__want || t.length; })';
    const { figures, result } = await burst(driver, pid, 'readClipboard ×20 (1 MiB)', allAtOnce(20, same));
    table.push(figures);
    equal('20 concurrent reads of 1 MiB each answer the whole clipboard', tally(result.results.map(([ok, v]) => [ok && v === true, v])), { ok: 20 });
    check('the window answered within a second during the 1 MiB reads', figures.during.rttMs >= 0 && figures.during.rttMs < 1000, JSON.stringify(figures));
    const small = '  小剪贴板 \t';
    run('xclip', ['-selection', 'clipboard'], { input: small, stdio: ['pipe', 'ignore', 'ignore'] });
    const many = await burst(driver, pid, 'readClipboard ×1000 (small)', allAtOnce(1000, 'window.__HARBEX_SHELL__.readClipboard()'));
    table.push(many.figures);
    equal('1000 concurrent reads each answer the clipboard', tally(many.result.results.map(([ok, v]) => [ok && v === small, v])), { ok: 1000 });
  }

  // 3. The remembered login: off the window's thread, bounded, and never huge.
  if (wanted(3)) {
    const { figures, result } = await burst(driver, pid, 'rememberLogin ×1000',
      allAtOnce(1000, "window.__HARBEX_SHELL__.rememberLogin('u' + i + '@harbex.test', 'pw' + i)"));
    table.push(figures);
    const t = tally(result.results);
    equal('every remember answers: saved or the busy message', Object.keys(t).filter((k) => k !== 'ok' && k !== KEYCHAIN_BUSY), []);
    check('the window answered within a second during the burst', figures.during.rttMs >= 0 && figures.during.rttMs < 1000, JSON.stringify(figures));
    // Over the command channel's limit the call is refused before its JSON is read; under it,
    // the login's own bounds refuse it.
    const huge = await driver.call("window.__HARBEX_SHELL__.rememberLogin('e'.repeat(10 << 20) + '@x.y', 'p'.repeat(10 << 20))");
    check('a 10 MB + 10 MB login is refused by its length', !huge.ok && /^invalid args `args` for command `shell_remember_login`: message of \d+ bytes, expected at most \d+$/.test(huge.error), JSON.stringify(huge));
    const long = await driver.call("window.__HARBEX_SHELL__.rememberLogin('e'.repeat(1 << 20) + '@x.y', 'p'.repeat(1 << 20))");
    equal('a 1 MB + 1 MB login is refused', long, { ok: false, error: '邮箱或密码太长，无法记住' });
    equal('a login of a sane size is remembered', (await driver.call('window.__HARBEX_SHELL__.rememberLogin("demo@harbex.test", "harbex2024")')).ok, true);
    const read = await burst(driver, pid, 'savedLogin ×1000', allAtOnce(1000, 'window.__HARBEX_SHELL__.savedLogin()'));
    table.push(read.figures);
    const odd = read.result.results.filter(([ok, v]) => (ok ? v.email !== 'demo@harbex.test' || v.password !== 'harbex2024' : v !== KEYCHAIN_BUSY));
    equal('every read answers the remembered login (or the busy message)', odd, []);
    check('the window answered within a second during the reads', read.figures.during.rttMs >= 0 && read.figures.during.rttMs < 1000, JSON.stringify(read.figures));
  }

  // 4. Notifications: one worker, a bounded queue, a flood dropped rather than shown late.
  if (wanted(4)) {
    const { figures, result } = await burst(driver, pid, 'notify ×1000', allAtOnce(1000, "window.__HARBEX_SHELL__.notify('通知 ' + i)"));
    table.push(figures);
    equal('every notify answers', tally(result.results), { ok: 1000 });
    check('no thread per notification', figures.during.peakThreads - figures.before.threads <= 3, JSON.stringify(figures));
    const shown = await until('the queue to run dry', async () => {
      const lines = fs.existsSync(notices) ? fs.readFileSync(notices, 'utf8').split('\n').filter(Boolean) : [];
      await new Promise((r) => setTimeout(r, 1500));
      const again = fs.readFileSync(notices, 'utf8').split('\n').filter(Boolean);
      return again.length === lines.length ? again : null;
    });
    check('a few notices shown, the flood dropped', shown.length >= 1 && shown.length <= 6, `${shown.length} shown`);
    await driver.call("window.__HARBEX_SHELL__.notify('<a href=\"http://x/\">看</a> & <b>粗</b>')");
    const escaped = await until('the marked-up notice', () => fs.readFileSync(notices, 'utf8').split('\n').find((l) => l.includes('看')));
    equal('a body is passed as text, markup escaped', escaped, '&lt;a href="http://x/"&gt;看&lt;/a&gt; &amp; &lt;b&gt;粗&lt;/b&gt;');
  }

  // 5. Pause changes: twenty at once, alternating, the last resumes; thirty rounds.
  if (wanted(5)) {
    equal('login through the bridge', (await driver.call('window.__HARBEX_SHELL__.login("demo@harbex.test", "harbex2024")')).ok, true);
    const paused = path.join(dataDir, 'sync-paused.txt');
    const lastPush = () => [...cloud.state.syncDevices.values()].at(-1)?.paused;
    let wrong = 0;
    let figures;
    for (let round = 0; round < 30; round += 1) {
      const r = await burst(driver, pid, 'setSyncPaused ×20 ×30', allAtOnce(20, 'window.__HARBEX_SHELL__.setSyncPaused(i % 2 === 0)'));
      figures ??= r.figures;
      if (fs.readFileSync(paused, 'utf8') !== '0') wrong += 1;
    }
    table.push(figures);
    equal('sync-paused.txt is 0 after every round', wrong, 0);
    await until('the last push to be a resume', () => lastPush() === false, 15000).catch(() => {});
    equal('the last push the service got is a resume', lastPush(), false);
  }

  // 6. A picked file swapped for a link is not served.
  if (wanted(6)) {
    const secret = path.join(temp, 'secret.txt');
    fs.writeFileSync(secret, 'not for the page');
    const picked = path.join(temp, 'picked.txt');
    fs.writeFileSync(picked, 'picked bytes');
    await driver.script(`window.__pick = null; window.__HARBEX_SHELL__.pickFiles().then(function (r) { window.__pick = r; },
      function (e) { window.__pick = 'error: ' + e.message; });`);
    const entries = await chooseInFileChooser('选择文件', picked, () => driver.script('return window.__pick;'));
    const read = (token) => driver.call(`fetch('/harbex/shell/file?token=${token}').then(function (r) { return r.text().then(function (t) { return [r.status, t]; }); })`);
    equal('the picked file is served', (await read(entries[0].token)).value, [200, 'picked bytes']);
    fs.rmSync(picked);
    fs.symlinkSync(secret, picked);
    const { figures, result } = await burst(driver, pid, 'picked-file reads ×200 after the swap', allAtOnce(200,
      `fetch('/harbex/shell/file?token=${entries[0].token}').then(function (r) { return r.text().then(function (t) { return r.status + ' ' + t; }); })`));
    table.push(figures);
    equal('after the swap for a link every read answers as for an unknown file', tally(result.results.map(([ok, v]) => [ok && v === '404 文件不存在', v])), { ok: 200 });
  }

  // 7. Downloads: fifty of one name, none overwritten, all in the download folder; a failure told.
  if (wanted(7)) {
    // A click that lands while the one before is still becoming a download replaces it, so the
    // fifty are started one after another, each once the one before has its file.
    const before = { ...processFigures(pid), rttMs: await roundTrip(driver) };
    const began = Date.now();
    const inFolder = () => (fs.existsSync(downloads) ? fs.readdirSync(downloads).filter((n) => n.startsWith('report')) : []);
    let peakThreads = before.threads;
    let peakRss = before.rssMiB;
    for (let i = 1; i <= 50; i += 1) {
      await driver.script(`var a = document.createElement('a'); a.href = '/harbex/files/${REPORT}'; a.download = '${REPORT}';
        document.body.appendChild(a); a.click(); a.remove();`);
      await until(`download ${i}`, () => inFolder().length >= i, 20000);
      const f = processFigures(pid);
      peakThreads = Math.max(peakThreads, f.threads);
      peakRss = Math.max(peakRss, f.rssMiB);
    }
    const duringRtt = await roundTrip(driver);
    const names = await until('fifty complete downloads', () => {
      const list = inFolder();
      const complete = list.filter((n) => fs.statSync(path.join(downloads, n)).size === REPORT_BYTES.length);
      return complete.length === 50 ? list : null;
    }, 60000);
    table.push({
      name: 'downloads ×50 of one name',
      before,
      during: { rttMs: duringRtt, peakThreads, peakRssMiB: peakRss },
      after: { ...processFigures(pid), rttMs: await roundTrip(driver) },
      burstMs: Date.now() - began,
    });
    const expected = [REPORT, ...Array.from({ length: 49 }, (_, i) => `report (${i + 1}).txt`)].sort();
    equal('fifty files under free names', names.sort(), expected);
    equal('nothing was saved into the home folder', fs.readdirSync(process.env.HOME).filter((n) => n.startsWith('report')), []);
    await driver.script(`var a = document.createElement('a'); a.href = '/harbex/files/broken.bin'; a.download = 'broken.bin'; document.body.appendChild(a); a.click();`);
    const failures = await until('the failed download to be told', async () => {
      const f = await driver.script('return window.__downloadFailures;');
      return f.length ? f : null;
    }, 60000);
    equal('the page hears of the failed download', failures.map((f) => [f.name, f.message.startsWith('下载没有完成')]), [['broken.bin', true]]);
    check('no partial file is left behind', !fs.readdirSync(downloads).some((n) => n.startsWith('broken')), fs.readdirSync(downloads).join(', '));
  }

  // 8. Error texts echo only a short prefix of a huge argument (under the channel's limit, so the
  // argument is read).
  if (wanted(8)) {
    const { figures, result } = await burst(driver, pid, 'register(3 MB) ×20', `
      window.__huge = 'x'.repeat(3 << 20);
      ${allAtOnce(20, 'i % 2 ? window.__HARBEX_SHELL__.register(window.__huge) : window.__HARBEX_SHELL__.changePassword(window.__huge)')}`);
    table.push(figures);
    const texts = result.results.map(([ok, v]) => (ok ? null : v));
    check('every error text is short and names the type', texts.every((t) => typeof t === 'string' && t.length < 200 && t.includes('invalid type: string "xxx')), JSON.stringify(texts.slice(0, 2)));
  }

  // 9. Raw messages whose command is not a name are answered.
  if (wanted(9)) {
    const { figures, result } = await burst(driver, pid, 'raw messages ×1000 with cmd not a string', `
      var kinds = [42, null, { a: 1 }, [1], true];
      for (var i = 1; i <= 1000; i++) window.__raw.send(JSON.stringify({ id: i, cmd: kinds[i % kinds.length], args: {} }));
      (function wait() {
        var n = Object.keys(window.__raw.answers).length;
        if (n >= 1000) { window.__burst.results = Object.keys(window.__raw.answers).map(function (k) { return [false, window.__raw.answers[k].error]; }); window.__burst.done = true; }
        else setTimeout(wait, 20);
      })();`, { timeoutMs: 30000 });
    table.push(figures);
    const t = tally(result.results);
    equal('every malformed message is answered with the refusal', Object.values(t).reduce((a, b) => a + b, 0), 1000);
    check('the refusal names the odd command', Object.keys(t).every((k) => /^Command .+ not allowed by ACL$/.test(k)), JSON.stringify(t));
  }

  console.log('\nfigures (resident MiB, threads, round trip ms):');
  for (const f of table) {
    console.log(`  ${f.name}: before ${f.before.rssMiB} MiB ${f.before.threads} thr ${f.before.rttMs} ms | during rtt ${f.during.rttMs} ms,`
      + ` peak ${f.during.peakRssMiB} MiB ${f.during.peakThreads} thr | after ${f.after.rssMiB} MiB ${f.after.threads} thr ${f.after.rttMs} ms | ${f.burstMs} ms`);
  }
  await driver.close().catch(() => {});
  await cloud.close();
  await pages.close();
  openbox.kill();
}

await runShellSuite('harbex-bursts-e2e-', main);
