// Shared set-up for the fake cloud's tests: a server on a free loopback port per test file, and
// a small client that speaks its envelope.

import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startFakeCloud } from '../src/server.js';
import { DEMO } from '../src/seed.js';

export { DEMO };

export async function boot() {
  const cloud = await startFakeCloud({ port: 0 });
  const api = `${cloud.origin}/harbex/api/v1`;

  // One request; answers { status, headers, body (parsed JSON when it is JSON), text }.
  async function call(method, path, { token, body, headers = {}, raw } = {}) {
    const url = path.startsWith('http') ? path : path.startsWith('/__fake') ? cloud.origin + path : api + path;
    const init = { method, headers: { ...headers }, redirect: 'manual' };
    if (token) init.headers.authorization = `Bearer ${token}`;
    if (raw !== undefined) init.body = raw;
    else if (body !== undefined) {
      init.body = JSON.stringify(body);
      init.headers['content-type'] = 'application/json';
    }
    const res = await fetch(url, init);
    const buffer = Buffer.from(await res.arrayBuffer());
    const text = buffer.toString('utf8');
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = null;
    }
    return { status: res.status, headers: res.headers, body: json, text, buffer };
  }

  // Expects code 0 and answers the data.
  async function ok(method, path, options) {
    const reply = await call(method, path, options);
    if (reply.body?.code !== 0) throw new Error(`${method} ${path}: HTTP ${reply.status} ${reply.text}`);
    return reply.body.data;
  }

  async function login(email = DEMO.email, password = DEMO.password) {
    return ok('POST', '/auth/email/login', { body: { email, password } });
  }

  const control = (method, path, body) => ok(method, `/__fake${path}`, { body });

  return { cloud, api, call, ok, login, control, close: () => cloud.close() };
}

// Registers the hooks of a test file: one server for the file, the seeded state before every
// test, and (when asked) a fresh demo session in `t.token`. The returned object is filled in by
// the first hook.
export function useCloud({ signedIn = false } = {}) {
  const t = {};
  beforeAll(async () => {
    Object.assign(t, await boot());
  });
  afterAll(() => t.close());
  beforeEach(async () => {
    await t.control('POST', '/reset');
    if (signedIn) t.token = (await t.login()).access_token;
  });
  return t;
}
