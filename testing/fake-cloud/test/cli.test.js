// The command line that end-to-end suites and the demo run start: the one line naming the
// origin, the port from the environment, clean exit on SIGTERM, refusal of unknown arguments.

import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const entry = fileURLToPath(new URL('../src/server.js', import.meta.url));

function run(args, env = {}) {
  const child = spawn(process.execPath, [entry, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const line = new Promise((resolve) => {
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, err })));
  return { child, line, exited };
}

// Starting node processes can be slow on a busy machine; the limit only guards against a hang.
const SPAWN_LIMIT_MS = 30000;

describe('command line', () => {
  it('prints the chosen origin for port 0 from the environment, serves, and stops on SIGTERM', async () => {
    const { child, line, exited } = run([], { FAKE_CLOUD_PORT: '0' });
    const first = await line;
    const origin = /^fake-cloud listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first)?.[1];
    expect(origin).toBeTruthy();
    expect(origin).not.toBe('http://127.0.0.1:0');
    const health = await (await fetch(`${origin}/__fake/health`)).json();
    expect(health.data).toEqual({ ok: true, origin });
    child.kill('SIGTERM');
    expect((await exited).code).toBe(0);
  }, SPAWN_LIMIT_MS);

  it('refuses an unknown argument and a port out of range with status 2', async () => {
    const cases = [['--frobnicate'], ['--port', '70000']];
    const results = await Promise.all(cases.map((args) => run(args).exited));
    results.forEach(({ code, err }, i) => {
      expect(code, cases[i].join(' ')).toBe(2);
      expect(err).toMatch(/^fake-cloud: /);
    });
  }, SPAWN_LIMIT_MS);
});
