// The desktop release channel: manifests per platform and tenant, and installers whose bytes
// match the published SHA-256.

import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { useCloud } from './helpers.js';

const t = useCloud();

const query = (extra = '') => `/desktop/release?platform=linux&version=1.0.0&build=1${extra}`;

describe('release channel', () => {
  it('answers no manifest until a release is published, signed in or not', async () => {
    expect(await t.ok('GET', query())).toBeNull();
    const { access_token } = await t.login();
    expect(await t.ok('GET', query(), { token: access_token })).toBeNull();
  });

  it('publishes a release whose installer downloads with the announced digest', async () => {
    const published = await t.control('POST', '/release', { version: '1.2.0', build: 7, notes: '修复若干问题', content: 'installer bytes' });
    const manifest = await t.ok('GET', query());
    expect(manifest).toEqual({
      version: '1.2.0',
      build: 7,
      notes: '修复若干问题',
      force: false,
      assets: [{ platform: 'linux', url: published.installer.url, sha256: published.installer.sha256 }],
    });
    const download = await t.call('GET', manifest.assets[0].url);
    expect(download.status).toBe(200);
    expect(download.headers.get('content-length')).toBe(String('installer bytes'.length));
    expect(createHash('sha256').update(download.buffer).digest('hex')).toBe(manifest.assets[0].sha256);
  });

  it('chooses the newest release for the platform, and a tenant its own release', async () => {
    await t.control('POST', '/release', { version: '1.1.0', build: 3 });
    await t.control('POST', '/release', { version: '1.1.0', build: 9 });
    await t.control('POST', '/release', { version: '2.0.0', build: 1, platform: 'darwin' });
    await t.control('POST', '/release', { version: '1.5.0', build: 1, tenant_id: '987', force: true });
    expect(await t.ok('GET', query())).toMatchObject({ version: '1.1.0', build: 9 });
    expect(await t.ok('GET', query('&tenant_id=987'))).toMatchObject({ version: '1.5.0', force: true });
    expect(await t.ok('GET', query('&tenant_id=555'))).toMatchObject({ version: '1.1.0', build: 9 });
    expect(await t.ok('GET', '/desktop/release?platform=darwin&version=1.0.0&build=1')).toMatchObject({ version: '2.0.0' });
    expect((await t.call('GET', '/desktop/release?version=1.0.0&build=1')).body.code).toBe(10401);
  });

  it('can publish a wrong digest, and an installer download can be cut short', async () => {
    const published = await t.control('POST', '/release', { version: '1.3.0', build: 1, size: 200000, sha256: 'f'.repeat(64) });
    expect((await t.ok('GET', query())).assets[0].sha256).toBe('f'.repeat(64));
    const download = await t.call('GET', published.installer.url);
    expect(createHash('sha256').update(download.buffer).digest('hex')).toBe(published.installer.sha256);
    await t.control('POST', '/fail', { route: '/harbex/api/v1/desktop/installers/*', drop_after: 5000 });
    await expect(t.call('GET', published.installer.url)).rejects.toThrow();
  });
  it('serves a throttled installer in chunks with pauses, bytes unchanged', async () => {
    const published = await t.control('POST', '/release', { version: '1.4.0', build: 1, size: 3000, throttle: { chunk: 1000, delay_ms: 60 } });
    const res = await fetch(published.installer.url);
    const reader = res.body.getReader();
    const arrivals = [];
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      arrivals.push(performance.now());
      parts.push(value);
    }
    const bytes = Buffer.concat(parts);
    expect(createHash('sha256').update(bytes).digest('hex')).toBe(published.installer.sha256);
    expect(arrivals.length).toBeGreaterThanOrEqual(3);
    expect(arrivals[arrivals.length - 1] - arrivals[0]).toBeGreaterThanOrEqual(100);
    expect((await t.call('POST', '/__fake/release', { body: { version: '1.4.1', throttle: { chunk: 0 } } })).body.code).toBe(10401);
  });
});
