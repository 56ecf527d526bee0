// The built web client served under /harbex/ beside the API, for browser runs on one origin.

import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { request } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeCloud } from '../src/server.js';

let cloud;
let root;
beforeAll(async () => {
  root = mkdtempSync(join(tmpdir(), 'fake-cloud-web-'));
  mkdirSync(join(root, 'assets'));
  writeFileSync(join(root, 'index.html'), '<!doctype html><title>page</title>');
  writeFileSync(join(root, 'assets', 'app.js'), 'console.log(1)');
  writeFileSync(join(root, '..', `${root.split('/').pop()}-outside.txt`), 'outside');
  cloud = await startFakeCloud({ port: 0, web: root });
});
afterAll(async () => {
  await cloud.close();
  rmSync(root, { recursive: true, force: true });
  rmSync(`${root}-outside.txt`, { force: true });
});

// A raw request, so that the path reaches the server exactly as written (no dot-segment folding).
const get = (path) =>
  new Promise((resolve, reject) => {
    request(cloud.origin + path, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], text }));
    })
      .on('error', reject)
      .end();
  });

describe('web client files', () => {
  it.each([
    ['/harbex/', 200, 'text/html; charset=utf-8', '<title>page</title>'],
    ['/harbex/files/12', 200, 'text/html; charset=utf-8', '<title>page</title>'],
    ['/harbex/assets/app.js', 200, 'text/javascript; charset=utf-8', 'console.log(1)'],
  ])('serves %s', async (path, status, type, body) => {
    const reply = await get(path);
    expect([reply.status, reply.type]).toEqual([status, type]);
    expect(reply.text).toContain(body);
  });

  it('serves nothing outside its folder, and leaves the API to the service', async () => {
    const outside = `${root.split('/').pop()}-outside.txt`;
    for (const path of [`/harbex/..%2f${outside}`, `/harbex/assets/..%2f..%2f${outside}`, '/harbex/assets/missing.js']) {
      const reply = await get(path);
      expect(reply.status, path).toBe(404);
      expect(reply.text).not.toContain('outside');
    }
    expect((await get('/harbex/api/v1/auth/options')).text).toContain('"registration_enabled":true');
  });
});
