// Driving the real shell window: child processes, ports, bounded polling, the X helpers, a
// minimal WebDriver client for WebKitWebDriver, and the frame every shell suite runs in.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { reporter } from './report.mjs';

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** The shell's gateway port: one shell at a time can run. */
export const GATEWAY_PORT = 17321;

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls for a condition another process brings about; bounded, never a fixed wait. */
export async function until(what, probe, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await pause(100);
  }
}

/** Starts a child whose output is kept for the report; `children` collects it for the clean-up. */
export function start(children, cmd, args, options = {}) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  children.push(child);
  return child;
}

export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => (socket.destroy(), resolve(true)));
    socket.once('error', () => resolve(false));
  });
}

/** A short command whose output is wanted; bounded so that a hung tool fails the suite. */
export function run(cmd, args, options = {}) {
  return execFileSync(cmd, args, { encoding: 'utf8', timeout: 15000, ...options });
}

// --- X ---------------------------------------------------------------------------------------

/** The ids of the visible windows titled exactly `name`. */
export function windowsNamed(name) {
  try {
    return run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** Asks the window manager to close a window, as its title bar's close button does. */
export function closeWindow(id) {
  run('wmctrl', ['-i', '-c', `0x${Number(id).toString(16)}`]);
}

/** Openbox on the suite's display, for the close, minimise and activation that tests rely on. */
export async function startWindowManager(children) {
  const openbox = start(children, 'openbox', ['--sm-disable']);
  await until('the window manager', () => run('wmctrl', ['-m']).includes('Openbox'));
  return openbox;
}

/**
 * Picks `file` in the GTK file chooser titled `title` the way a user types a path: ctrl+L, the
 * path, Return. Typing into a chooser that is still settling can lose keys, so the path is typed
 * again while the chooser stays open and `picked` (polled) has not answered yet.
 */
export async function chooseInFileChooser(title, file, picked) {
  const chooser = await until(`the chooser ${title}`, () => windowsNamed(title)[0]);
  for (let attempt = 1; ; attempt += 1) {
    run('xdotool', ['windowactivate', '--sync', chooser]);
    run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
    run('xdotool', ['type', '--delay', '20', file]);
    run('xdotool', ['key', 'Return']);
    try {
      return await until('the picked files', picked, 5000);
    } catch (err) {
      // A chooser that closed has taken the path: the pick is on its way, however long the
      // shell takes to read what it names (a folder of a thousand files on a busy machine).
      if (!windowsNamed(title).length) return await until('the picked files', picked, 60000);
      if (attempt === 3) throw err;
    }
  }
}

// --- the shell -------------------------------------------------------------------------------

/** The shell's environment: its own data folder, the page origin and the service to use. */
export function shellEnv({ dataDir, web, api }) {
  const env = { ...process.env, HARBEX_DATA_DIR: dataDir, HARBEX_WEB_DEV: web, HARBEX_API_ORIGIN: api };
  delete env.LOCALAPPDATA;
  return env;
}

/** Starts WebKitWebDriver with the shell's environment and answers a client once it is ready. */
export async function startDriver(children, env) {
  const port = await freePort();
  start(children, 'WebKitWebDriver', [`--port=${port}`], { env });
  const driver = new Driver(`http://127.0.0.1:${port}`);
  await until('WebKitWebDriver', async () => (await driver.send('GET', '/status')).ready);
  return driver;
}

export class Driver {
  constructor(base) {
    this.base = base;
  }
  async send(method, suffix, body) {
    const reply = await fetch(this.base + suffix, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await reply.json();
    if (!reply.ok) throw new Error(`${method} ${suffix}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  /** The shell allows automation only when started with "--automation". */
  async open(binary) {
    const value = await this.send('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
    });
    this.session = `/session/${value.sessionId}`;
  }
  title() {
    return this.send('GET', `${this.session}/title`);
  }
  script(body, args = []) {
    return this.send('POST', `${this.session}/execute/sync`, { script: body, args });
  }
  /** Runs `body` with `done` as its last argument and answers what it passed to `done`. */
  scriptAsync(body, args = []) {
    return this.send('POST', `${this.session}/execute/async`, { script: `var done = arguments[arguments.length - 1]; ${body}`, args });
  }
  /** Runs a bridge call in the page and answers {ok, value} or {ok: false, error}. */
  call(expression) {
    return this.scriptAsync(`Promise.resolve().then(function () { return ${expression}; })
      .then(function (v) { done({ ok: true, value: v === undefined ? null : v }); },
            function (e) { done({ ok: false, error: e && e.message }); });`);
  }
  async find(xpath) {
    const found = await this.send('POST', `${this.session}/elements`, { using: 'xpath', value: xpath });
    return found.length ? found[0][ELEMENT] : null;
  }
  wait(what, xpath, timeoutMs) {
    return until(what, () => this.find(xpath), timeoutMs);
  }
  click(id) {
    return this.send('POST', `${this.session}/element/${id}/click`, {});
  }
  type(id, text) {
    return this.send('POST', `${this.session}/element/${id}/value`, { text });
  }
  /** Signs in at the shell's login card and waits for the signed-in frame's listing. */
  async signIn(email, password) {
    await this.type(await this.wait('the login card', "//input[@autocomplete='username']", 40000), email);
    await this.type(await this.find("//input[@autocomplete='current-password']"), password);
    await this.click(await this.find("//button[@type='submit']"));
    await this.wait('the signed-in frame', '//*[@data-node-id]');
  }
  /**
   * The upload action as a user takes it: the sidebar's 上传, 选择文件 with the real GTK chooser,
   * the picked row in the dialog, 开始上传.
   */
  async uploadThroughChooser(file, name) {
    const button = (text) => `//button[normalize-space(.)='${text}']`;
    await this.click(await this.wait('the sidebar upload action', "//button[contains(@class,'sb-upload')]"));
    await this.click(await this.wait('the upload dialog', button('选择文件')));
    const picked = `//td[contains(@class,'upload-path')]/span[normalize-space(.)='${name}']`;
    await chooseInFileChooser('选择文件', file, () => this.find(picked));
    await this.click(await this.find(button('开始上传')));
  }
  doubleClick(id) {
    return this.pointerClicks({ origin: { [ELEMENT]: id }, x: 0, y: 0 }, 2);
  }
  /**
   * The middle of the first element `xpath` finds, in viewport pixels, or null. No element
   * reference is made: WebKit's automation keeps every element it handed out alive until the
   * page is left, detached ones too, which a long run would count as the page's memory.
   */
  pointAt(xpath) {
    return this.script(
      `var n = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       if (!n) return null;
       var r = n.getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      [xpath],
    );
  }
  /** Real pointer clicks (`clicks` of them) at a point of the viewport. */
  clickAt({ x, y }, clicks = 1) {
    return this.pointerClicks({ origin: 'viewport', x, y }, clicks);
  }
  pointerClicks(move, clicks) {
    const press = [
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ];
    const actions = [{ type: 'pointerMove', ...move }];
    for (let i = 0; i < clicks; i += 1) actions.push(...press);
    return this.send('POST', `${this.session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
  }
  /**
   * The display as the user sees it, a base64 PNG. WebKit's own screenshot command can wait for
   * ever on a still page painted without compositing, as the shell paints it without a GPU.
   */
  screenshot() {
    return Promise.resolve(execFileSync('import', ['-window', 'root', 'png:-']).toString('base64'));
  }
  close() {
    return this.send('DELETE', this.session);
  }
}

/**
 * Runs a suite that drives the shell. `main` gets the reporter's `check` and `equal`, a `start`
 * whose children are ended afterwards, and a temporary folder removed afterwards. A throw fails
 * the run; the children's output is printed after a failure (always with HARBEX_E2E_VERBOSE).
 * Exits with the result.
 */
export async function runShellSuite(prefix, main) {
  const report = reporter();
  const children = [];
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  let code;
  try {
    await main({
      check: report.check,
      equal: report.equal,
      children,
      start: (cmd, args, options) => start(children, cmd, args, options),
      temp,
    });
  } catch (err) {
    report.check('the run completed', false, err.stack || String(err));
  } finally {
    for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill();
    code = report.finish();
    if (code || process.env.HARBEX_E2E_VERBOSE) {
      for (const c of children) if (c.output) console.log(`--- ${c.spawnargs.join(' ')}\n${c.output.slice(-3000)}`);
    }
    fs.rmSync(temp, { recursive: true, force: true });
  }
  process.exit(code);
}
