// Driving the real shell window: child processes, ports, bounded polling and a minimal
// WebDriver client for WebKitWebDriver.
import { spawn } from 'node:child_process';
import net from 'node:net';

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
  script(body, args = []) {
    return this.send('POST', `${this.session}/execute/sync`, { script: body, args });
  }
  /** Runs `body` with `done` as its last argument and answers what it passed to `done`. */
  scriptAsync(body, args = []) {
    return this.send('POST', `${this.session}/execute/async`, { script: `var done = arguments[arguments.length - 1]; ${body}`, args });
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
  doubleClick(id) {
    const press = [
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ];
    return this.send('POST', `${this.session}/actions`, {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', origin: { [ELEMENT]: id }, x: 0, y: 0 }, ...press, ...press],
        },
      ],
    });
  }
  screenshot() {
    return this.send('GET', `${this.session}/screenshot`);
  }
  close() {
    return this.send('DELETE', this.session);
  }
}
