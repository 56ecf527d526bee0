// The calls of the desktop sync drive and the notification poller: children pages, delete and
// rename, signed download addresses with ranges, pause pushes, conflicts, preferences and unread
// notifications; and the control API's injected faults and request log.

import { createHash } from 'node:crypto';
import { request } from 'node:http';
import { beforeEach, describe, expect, it } from 'vitest';
import { DEMO, useCloud } from './helpers.js';
import { personalRoot } from '../src/drive.js';
import { putFile } from '../src/seed.js';

const t = useCloud({ signedIn: true });

const demo = () => t.cloud.state.userByEmail(DEMO.email);
const children = (id, query = '') => t.ok('GET', `/nodes/${id}/children?${query}`, { token: t.token });

describe('folder listing', () => {
  it('pages a large folder by 200 in a stable order with has_more until the last page', async () => {
    const folder = await t.ok('POST', '/nodes', { token: t.token, body: { parent_id: '0', name: '大文件夹' } });
    const parent = t.cloud.state.nodes.get(folder.id);
    for (let i = 0; i < 450; i += 1) putFile(t.cloud.state, parent, `f${String(i).padStart(3, '0')}.txt`, `${i}`, demo());
    const pages = [];
    for (let page = 1; page <= 3; page += 1) pages.push(await children(folder.id, `page=${page}&page_size=200`));
    expect(pages.map((p) => [p.list.length, p.has_more, p.total])).toEqual([
      [200, true, 450],
      [200, true, 450],
      [50, false, 450],
    ]);
    const names = pages.flatMap((p) => p.list.map((n) => n.name));
    expect(new Set(names).size).toBe(450);
    expect(names[0]).toBe('f000.txt');
    expect((await children(folder.id, 'page=1&page_size=5000')).list).toHaveLength(200);
    expect(pages[0].folder).toMatchObject({ perm: 31 });
  });

  it('lists entries with the fields the drive reads, the root without a folder record', async () => {
    const root = await children('0', 'page=1&page_size=200');
    expect(root.folder).toBeUndefined();
    const file = root.list.find((n) => n.name === '欢迎使用汀岚云盘.txt');
    expect(file).toMatchObject({ node_type: 2, parent_id: '0', category: 'doc', ext: 'txt' });
    expect(typeof file.id).toBe('string');
    expect(file.size).toBe(Buffer.byteLength('欢迎使用汀岚云盘。\n这里的文件来自本地的演示云服务。\n'));
    expect(root.list.find((n) => n.name === '文档')).toMatchObject({ node_type: 1, size: 0 });
  });

  it.each([
    ['an unknown folder', '/nodes/999/children', 404, 10404],
    ['a file as folder', null, 404, 10404],
    ['a page that is not a number', '/nodes/0/children?page=x', 400, 10401],
  ])('refuses %s', async (_, path, status, code) => {
    const file = (await children('0')).list.find((n) => n.node_type === 2);
    const reply = await t.call('GET', path ?? `/nodes/${file.id}/children`, { token: t.token });
    expect([reply.status, reply.body.code]).toEqual([status, code]);
  });
});

describe('delete and rename', () => {
  it('trashes a node; deleting it again answers the service words for a node that is gone', async () => {
    const file = (await children('0')).list.find((n) => n.name === '季度数据.csv');
    expect((await t.call('DELETE', `/nodes/${file.id}`, { token: t.token })).body.code).toBe(0);
    const again = await t.call('DELETE', `/nodes/${file.id}`, { token: t.token });
    expect(again.status).toBe(404);
    expect(again.body.message).toContain('资源不存在');
    expect((await children('0')).list.map((n) => n.name)).not.toContain('季度数据.csv');
    expect((await t.ok('GET', '/trash', { token: t.token })).list.map((n) => n.id)).toEqual([file.id]);
  });

  it('deletes a folder with its contents and never the root', async () => {
    const docs = (await children('0')).list.find((n) => n.name === '文档');
    await t.ok('DELETE', `/nodes/${docs.id}`, { token: t.token });
    expect((await t.call('GET', `/nodes/${docs.id}/children`, { token: t.token })).body.code).toBe(10404);
    expect((await t.call('DELETE', '/nodes/0', { token: t.token })).body.code).toBe(10401);
  });

  it('renames with the trimmed name, refusing clashes and unusable names', async () => {
    const list = (await children('0')).list;
    const file = list.find((n) => n.name === '季度数据.csv');
    expect(await t.ok('POST', `/nodes/${file.id}/rename`, { token: t.token, body: { name: '  年度数据.csv ' } })).toMatchObject({ id: file.id, name: '年度数据.csv' });
    for (const [name, code] of [
      ['文档', 10510],
      ['a/b', 10401],
      ['   ', 10401],
      ['..', 10401],
      ['x'.repeat(256), 10401],
    ]) {
      expect((await t.call('POST', `/nodes/${file.id}/rename`, { token: t.token, body: { name } })).body.code, name).toBe(code);
    }
    expect((await t.call('POST', '/nodes/0/rename', { token: t.token, body: { name: 'root' } })).body.code).toBe(10401);
  });
});

describe('signed downloads', () => {
  const bytes = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251));
  let file;
  beforeEach(() => {
    file = putFile(t.cloud.state, personalRoot(demo()), 'range.bin', bytes, demo());
  });

  const signed = async () => (await t.ok('GET', `/download/${file.id}?url=1`, { token: t.token })).url;

  it.each([
    ['bytes=0-9', 206, 0, 10, 'bytes 0-9/1000'],
    ['bytes=990-2000', 206, 990, 1000, 'bytes 990-999/1000'],
    ['bytes=995-', 206, 995, 1000, 'bytes 995-999/1000'],
    ['bytes=-4', 206, 996, 1000, 'bytes 996-999/1000'],
    [undefined, 200, 0, 1000, null],
    ['bytes=0-1,5-6', 200, 0, 1000, null],
  ])('serves the range %s', async (range, status, from, to, contentRange) => {
    const reply = await t.call('GET', await signed(), { headers: range ? { range } : {} });
    expect(reply.status).toBe(status);
    expect(reply.headers.get('content-range')).toBe(contentRange);
    expect(reply.buffer.equals(bytes.subarray(from, to))).toBe(true);
    expect(reply.headers.get('content-disposition')).toBe("attachment; filename*=UTF-8''range.bin");
  });

  it('answers 416 for a range that starts past the end', async () => {
    const reply = await t.call('GET', await signed(), { headers: { range: 'bytes=1000-1001' } });
    expect(reply.status).toBe(416);
    expect(reply.headers.get('content-range')).toBe('bytes */1000');
  });

  it('needs no login but refuses a changed signature or an expired address', async () => {
    const url = await signed();
    expect((await t.call('GET', url.replace(/sig=./, (m) => (m.endsWith('A') ? 'sig=B' : 'sig=A')))).status).toBe(403);
    expect((await t.call('GET', url.replace('/range.bin', '/other.bin'))).status).toBe(403);
    await t.control('POST', '/clock', { advance_ms: 61 * 60 * 1000 });
    const expired = await t.call('GET', url);
    expect(expired.status).toBe(403);
    expect(expired.body.message).toBe('下载地址已过期');
  });

  it('redirects to the signed address without url=1, and refuses folders', async () => {
    const reply = await t.call('GET', `/download/${file.id}`, { token: t.token });
    expect(reply.status).toBe(302);
    expect(reply.headers.get('location')).toMatch(new RegExp(`^${t.cloud.origin}/harbex/api/v1/storage/`));
    const docs = (await children('0')).list.find((n) => n.name === '文档');
    expect((await t.call('GET', `/download/${docs.id}?url=1`, { token: t.token })).body.code).toBe(10404);
  });
});

describe('sync pause and conflicts', () => {
  it('records pause and resume per device', async () => {
    await t.ok('POST', '/sync/pause', { token: t.token, body: { device_id: 'dev-1' } });
    expect((await t.ok('GET', '/__fake/sync')).paused).toEqual([expect.objectContaining({ device_id: 'dev-1', paused: true })]);
    await t.ok('POST', '/sync/resume', { token: t.token, body: { device_id: 'dev-1' } });
    expect((await t.ok('GET', '/__fake/sync')).paused).toEqual([expect.objectContaining({ device_id: 'dev-1', paused: false })]);
    expect((await t.call('POST', '/sync/pause', { token: t.token, body: {} })).body.code).toBe(10401);
  });

  it('registers a conflict, resolves it once, and refuses another choice afterwards', async () => {
    const conflict = await t.ok('POST', '/sync/conflicts', { token: t.token, body: { local_copy_key: 'docs/a (conflict).txt', node_id: '42' } });
    expect(conflict.id).toMatch(/^\d+$/);
    const path = `/sync/conflicts/${conflict.id}/resolve`;
    expect(await t.ok('POST', path, { token: t.token, body: { action: 'keep_local' } })).toMatchObject({ status: 'resolved', action: 'keep_local' });
    expect((await t.call('POST', path, { token: t.token, body: { action: 'keep_local' } })).body.code).toBe(0);
    expect((await t.call('POST', path, { token: t.token, body: { action: 'keep_remote' } })).body.code).toBe(10401);
    expect((await t.call('POST', path, { token: t.token, body: { action: 'KEEP_BOTH' } })).body.code).toBe(10401);
    expect((await t.call('POST', '/sync/conflicts/77/resolve', { token: t.token, body: { action: 'keep_both' } })).body.code).toBe(10404);
  });
});

describe('notification poll', () => {
  it('reads the preferences and the unread share notifications the poller looks at', async () => {
    expect(await t.ok('GET', '/me/preferences', { token: t.token })).toEqual({});
    await t.ok('PATCH', '/me/preferences', { token: t.token, body: { notify_share: false, unknown: 1 } });
    expect(await t.ok('GET', '/me/preferences', { token: t.token })).toEqual({ notify_share: false });
    const note = await t.control('POST', '/notify', { email: DEMO.email, type: 'share.inbox', title: '新文件', content: '季度报告' });
    const path = '/notifications?unread_only=true&page=1&page_size=20';
    const unread = await t.ok('GET', path, { token: t.token });
    expect(unread).toMatchObject({ unread_count: 1, total: 1 });
    expect(unread.list[0]).toMatchObject({ id: note.id, type: 'share.inbox', title: '新文件', content: '季度报告', read: false });
    await t.ok('POST', `/notifications/${note.id}/read`, { token: t.token, body: {} });
    expect((await t.ok('GET', path, { token: t.token })).list).toEqual([]);
  });
});

describe('control API', () => {
  it('makes a route fail a given number of times, then recover', async () => {
    await t.control('POST', '/fail', { route: '/harbex/api/v1/nodes/*/children', status: 502, body: '<html>bad gateway</html>', times: 2 });
    for (let i = 0; i < 2; i += 1) {
      const reply = await t.call('GET', '/nodes/0/children', { token: t.token });
      expect([reply.status, reply.text]).toEqual([502, '<html>bad gateway</html>']);
    }
    expect((await t.call('GET', '/nodes/0/children', { token: t.token })).status).toBe(200);
  });

  it('answers an injected envelope, and matches the method when given', async () => {
    await t.control('POST', '/fail', { route: '/harbex/api/v1/nodes/*', method: 'DELETE', status: 401, times: -1 });
    const file = (await children('0')).list.find((n) => n.node_type === 2);
    const reply = await t.call('DELETE', `/nodes/${file.id}`, { token: t.token });
    expect([reply.status, reply.body.code]).toEqual([401, 10001]);
    expect((await t.call('GET', `/nodes/${file.id}`, { token: t.token })).status).toBe(200);
    await t.ok('DELETE', '/__fake/fail');
    expect((await t.call('DELETE', `/nodes/${file.id}`, { token: t.token })).status).toBe(200);
  });

  it('echoes the credentials the request presented, and keeps what it echoed', async () => {
    const session = await t.login();
    await t.control('POST', '/fail', { route: '/harbex/api/v1/echo', status: 401, body: 'saw {{bearer}} of {{refresh}}', content_type: 'text/plain', headers: { 'www-authenticate': 'Bearer token="{{bearer}}"' }, echo: true });
    const reply = await t.call('GET', '/echo', { token: session.access_token });
    expect([reply.status, reply.text, reply.headers.get('www-authenticate')]).toEqual([401, `saw ${session.access_token} of ${session.refresh_token}`, `Bearer token="${session.access_token}"`]);
    const [rule] = (await t.control('GET', '/fail')).list;
    expect(rule.echoed).toEqual([{ bearer: session.access_token, refresh: session.refresh_token, user: DEMO.email }]);
  });

  it('resets the connection or cuts a body short', async () => {
    await t.control('POST', '/fail', { route: '/harbex/api/v1/auth/me', reset: true });
    await expect(t.call('GET', '/auth/me', { token: t.token })).rejects.toThrow();
    const file = putFile(t.cloud.state, personalRoot(demo()), 'cut.bin', Buffer.alloc(100000, 7), demo());
    const url = (await t.ok('GET', `/download/${file.id}?url=1`, { token: t.token })).url;
    await t.control('POST', '/fail', { route: '/harbex/api/v1/storage/*', drop_after: 1000 });
    const received = await new Promise((resolve) => {
      request(url, (res) => {
        let size = 0;
        res.on('data', (chunk) => (size += chunk.length));
        res.on('error', () => resolve({ size, aborted: true, length: res.headers['content-length'] }));
        res.on('end', () => resolve({ size, aborted: false }));
      }).end();
    });
    expect(received).toEqual({ size: 1000, aborted: true, length: '100000' });
  });

  it('logs requests with who was signed in, the headers that matter and masked secrets', async () => {
    await t.ok('DELETE', '/__fake/log');
    await t.ok('POST', '/auth/email/login', { body: { email: DEMO.email, password: DEMO.password } });
    const file = putFile(t.cloud.state, personalRoot(demo()), 'x.bin', 'abc', demo());
    const url = (await t.ok('GET', `/download/${file.id}?url=1`, { token: t.token })).url;
    await t.call('GET', url, { headers: { range: 'bytes=0-1' } });
    const { list } = await t.ok('GET', '/__fake/log');
    expect(list.map((e) => [e.method, e.path.replace(/storage\/.*/, 'storage/…'), e.status])).toEqual([
      ['POST', '/harbex/api/v1/auth/email/login', 200],
      ['GET', `/harbex/api/v1/download/${file.id}`, 200],
      ['GET', '/harbex/api/v1/storage/…', 206],
    ]);
    expect(list[0].body).toEqual({ email: DEMO.email, password: '***' });
    expect(list[1]).toMatchObject({ auth: 'bearer', token_user: DEMO.email, query: { url: '1' } });
    expect(list[1].headers.authorization).toBe('Bearer ***');
    expect(list[2]).toMatchObject({ auth: 'none', headers: { range: 'bytes=0-1' } });
    expect(JSON.stringify(list)).not.toContain(t.token);
  });

  it('seeds files by path and shows the stored bytes', async () => {
    const made = await t.control('POST', '/files', { email: DEMO.email, path: '/项目/资料/大文件.bin', size: 5000 });
    const tree = (await t.ok('GET', `/__fake/tree?email=${DEMO.email}`)).list;
    expect(tree.find((e) => e.path === '/项目/资料/大文件.bin')).toMatchObject({ id: made.id, size: 5000 });
    const content = await t.call('GET', `/__fake/content/${made.id}`);
    expect(createHash('md5').update(content.buffer).digest('hex')).toBe(made.md5);
  });
});
