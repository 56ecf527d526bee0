// The upload protocol: sessions with signed part addresses and checked MD5s, resumption from the
// parts already received, instant upload of known content, the conflict strategies, expiry.

import { createHash, randomBytes } from 'node:crypto';
import { readdirSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const md5 = (bytes) => createHash('md5').update(bytes).digest('hex');
const CHUNK = 64 * 1024;

function plan(bytes, chunk = CHUNK) {
  const count = bytes.length === 0 ? 1 : Math.ceil(bytes.length / chunk);
  return Array.from({ length: count }, (_, index) => {
    const slice = bytes.subarray(index * chunk, (index + 1) * chunk);
    return { index, size: slice.length, md5: md5(slice), slice };
  });
}

function initBody(name, bytes, extra = {}) {
  return { parent_id: '0', name, size: bytes.length, md5: md5(bytes), chunk_size: CHUNK, parts: plan(bytes).map(({ index, md5: m, size }) => ({ index, md5: m, size })), ...extra };
}

async function putParts(uploadId, parts) {
  for (const part of parts) {
    const { parts: [address] } = await t.ok('POST', `/upload/${uploadId}/url`, { token: t.token, body: { part_indexes: [part.index] } });
    expect(address).toMatchObject({ index: part.index, method: 'PUT' });
    const reply = await t.call(address.method, address.url, { raw: part.slice, headers: address.headers });
    expect(reply.body?.code, reply.text).toBe(0);
  }
}

async function upload(name, bytes, extra) {
  const init = await t.ok('POST', '/upload/init', { token: t.token, body: initBody(name, bytes, extra) });
  if (init.instant) return { init, node: { id: init.node_id } };
  await putParts(init.upload_id, plan(bytes));
  return { init, node: await t.ok('POST', `/upload/${init.upload_id}/complete`, { token: t.token, body: { md5: md5(bytes) } }) };
}

const stored = async (id) => (await t.call('GET', `/__fake/content/${id}`)).buffer;

describe('upload sessions', () => {
  it('stores the bytes of a multi-part upload and makes the node', async () => {
    const bytes = randomBytes(CHUNK * 3 + 123);
    const { init, node } = await upload('报告.bin', bytes);
    expect(init).toMatchObject({ instant: false, parts: [] });
    expect(node).toMatchObject({ name: '报告.bin', size: bytes.length, md5: md5(bytes) });
    expect((await stored(node.id)).equals(bytes)).toBe(true);
    const listed = await t.ok('GET', '/nodes/0/children?page_size=200', { token: t.token });
    expect(listed.list.find((n) => n.id === node.id)).toMatchObject({ node_type: 2, size: bytes.length });
  });

  it('uploads an empty file as one empty part', async () => {
    const { node } = await upload('empty.txt', Buffer.alloc(0));
    expect(node).toMatchObject({ size: 0, md5: md5(Buffer.alloc(0)) });
  });

  it('answers the parts already received when the same upload starts again, and only those', async () => {
    const bytes = randomBytes(CHUNK * 4);
    const parts = plan(bytes);
    const first = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('resume.bin', bytes) });
    await putParts(first.upload_id, [parts[0], parts[2]]);
    expect(await t.ok('GET', `/upload/${first.upload_id}/parts`, { token: t.token })).toEqual({ indexes: [0, 2], size: CHUNK * 2 });
    const again = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('resume.bin', bytes) });
    expect(again).toMatchObject({ instant: false, upload_id: first.upload_id, parts: [0, 2] });
    const early = await t.call('POST', `/upload/${first.upload_id}/complete`, { token: t.token, body: {} });
    expect(early.body).toMatchObject({ code: 10401, data: { missing: [1, 3] } });
    await putParts(first.upload_id, [parts[1], parts[3]]);
    const node = await t.ok('POST', `/upload/${first.upload_id}/complete`, { token: t.token, body: {} });
    expect((await stored(node.id)).equals(bytes)).toBe(true);
    expect((await t.call('GET', `/upload/${first.upload_id}/parts`, { token: t.token })).body.code).toBe(10701);
  });

  it('is instant for content it already holds: no parts, the node is made at once', async () => {
    const bytes = randomBytes(CHUNK + 5);
    await upload('first.bin', bytes);
    const { init, node } = await upload('second.bin', bytes);
    expect(init).toMatchObject({ instant: true, node_id: expect.stringMatching(/^\d+$/) });
    expect((await stored(node.id)).equals(bytes)).toBe(true);
    expect((await t.ok('GET', '/__fake/uploads')).list).toEqual([]);
  });

  it('checks every part against its declared MD5, size and checksum header', async () => {
    const bytes = randomBytes(CHUNK * 2);
    const [part] = plan(bytes);
    const init = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('check.bin', bytes) });
    const { parts: [address] } = await t.ok('POST', `/upload/${init.upload_id}/url`, { token: t.token, body: { part_indexes: [0] } });
    const wrongBytes = Buffer.from(part.slice);
    wrongBytes[0] ^= 1;
    const cases = [
      ['other bytes', wrongBytes, address.headers, 10700],
      ['a short body', part.slice.subarray(1), address.headers, 10401],
      ['a long body', Buffer.concat([part.slice, Buffer.from('x')]), address.headers, 10401],
      ['no checksum header', part.slice, {}, 10401],
      ['a checksum header of another part', part.slice, { 'Content-MD5': Buffer.from(md5(bytes), 'hex').toString('base64') }, 10700],
    ];
    for (const [what, body, headers, code] of cases) {
      const reply = await t.call('PUT', address.url, { raw: body, headers });
      expect(reply.body.code, what).toBe(code);
    }
    expect((await t.call('PUT', address.url.replace(/sig=(.)/, (_, c) => `sig=${c === 'Z' ? 'Y' : 'Z'}`), { raw: part.slice, headers: address.headers })).status).toBe(403);
    expect(await t.ok('GET', `/upload/${init.upload_id}/parts`, { token: t.token })).toEqual({ indexes: [], size: 0 });
  });

  it('checks the whole file at completion, whatever order the parts came in and when one came twice', async () => {
    const bytes = randomBytes(CHUNK * 3);
    const parts = plan(bytes);
    const good = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('order.bin', bytes) });
    await putParts(good.upload_id, [parts[2], parts[0], parts[1], parts[0]]);
    const node = await t.ok('POST', `/upload/${good.upload_id}/complete`, { token: t.token, body: {} });
    expect((await stored(node.id)).equals(bytes)).toBe(true);

    const other = randomBytes(CHUNK * 3);
    const bad = await t.ok('POST', '/upload/init', { token: t.token, body: { ...initBody('claimed.bin', bytes), md5: md5(other) } });
    await putParts(bad.upload_id, parts);
    const refused = await t.call('POST', `/upload/${bad.upload_id}/complete`, { token: t.token, body: {} });
    expect(refused.body).toMatchObject({ code: 10700, message: '文件校验失败（MD5 不符）' });
  });

  it('keeps sent parts in files: ranges are cut across them, and abort and reset leave none behind', async () => {
    const bytes = randomBytes(CHUNK * 3 + 5);
    const { node } = await upload('pieces.bin', bytes);
    const { url } = await t.ok('GET', `/download/${node.id}?url=1`, { token: t.token });
    const ranged = await t.call('GET', url, { headers: { range: `bytes=${CHUNK - 10}-${2 * CHUNK + 9}` } });
    expect(ranged.status).toBe(206);
    expect(ranged.buffer.equals(bytes.subarray(CHUNK - 10, 2 * CHUNK + 10))).toBe(true);

    const folder = await t.cloud.state.partFiles.folder;
    const files = () => readdirSync(folder).length;
    expect(files()).toBe(4);
    const other = randomBytes(CHUNK * 3);
    const init = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('dropped.bin', other) });
    await putParts(init.upload_id, plan(other).slice(0, 2));
    expect(files()).toBe(6);
    await t.ok('POST', `/upload/${init.upload_id}/abort`, { token: t.token });
    await vi.waitFor(() => expect(files()).toBe(4));
    await t.control('POST', '/reset');
    await vi.waitFor(() => expect(files()).toBe(0));
  });

  it('accepts parts as Base64 JSON for hosts that cannot send the direct PUT', async () => {
    const bytes = randomBytes(CHUNK + 1);
    const init = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('json.bin', bytes) });
    for (const part of plan(bytes)) await t.ok('POST', `/upload/${init.upload_id}/part`, { token: t.token, body: { index: part.index, data: part.slice.toString('base64') } });
    const node = await t.ok('POST', `/upload/${init.upload_id}/complete`, { token: t.token, body: { md5: md5(bytes) } });
    expect((await stored(node.id)).equals(bytes)).toBe(true);
  });

  it('refuses a plan that does not fit the size, and sessions of another account', async () => {
    const bytes = randomBytes(CHUNK * 2);
    const body = initBody('plan.bin', bytes);
    expect((await t.call('POST', '/upload/init', { token: t.token, body: { ...body, parts: body.parts.slice(1) } })).body.code).toBe(10401);
    expect((await t.call('POST', '/upload/init', { token: t.token, body: { ...body, md5: 'xyz' } })).body.code).toBe(10401);
    const init = await t.ok('POST', '/upload/init', { token: t.token, body });
    await t.control('POST', '/users', { email: 'other@harbex.test', password: 'other1234' });
    const other = (await t.login('other@harbex.test', 'other1234')).access_token;
    expect((await t.call('GET', `/upload/${init.upload_id}/parts`, { token: other })).body.code).toBe(10701);
  });

  it('expires a session 24 hours after it was opened', async () => {
    const init = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('late.bin', randomBytes(10)) });
    await t.control('POST', '/clock', { advance_ms: 24 * 60 * 60 * 1000 });
    t.token = (await t.login()).access_token;
    const reply = await t.call('GET', `/upload/${init.upload_id}/parts`, { token: t.token });
    expect([reply.status, reply.body.code]).toEqual([404, 10701]);
  });
});

describe('name conflicts', () => {
  it('renames by default, overwrites into a new version, and refuses with reject', async () => {
    const first = await upload('plan.txt', Buffer.from('one'));
    const renamed = await upload('plan.txt', Buffer.from('two'));
    expect(renamed.node.name).toBe('plan(1).txt');
    const over = await upload('plan.txt', Buffer.from('three'), { conflict_strategy: 'overwrite' });
    expect(over.node.id).toBe(first.node.id);
    expect(await t.ok('GET', `/nodes/${first.node.id}`, { token: t.token })).toMatchObject({ size: 5, version_count: 2, current_ver: 2 });
    expect((await t.ok('GET', `/nodes/${first.node.id}/versions`, { token: t.token })).list).toEqual([expect.objectContaining({ no: 1, size: 3 })]);
    const refused = await t.call('POST', '/upload/init', { token: t.token, body: initBody('plan.txt', Buffer.from('four'), { conflict_strategy: 'reject' }) });
    expect(refused.body.code).toBe(10510);
    const onFolder = await t.call('POST', '/upload/init', { token: t.token, body: initBody('文档', Buffer.from('x'), { conflict_strategy: 'overwrite' }) });
    expect(onFolder.body.code).toBe(10510);
  });

  it('keeps the content of a completion refused for its name, for an instant upload later', async () => {
    await upload('same.bin', randomBytes(10));
    const bytes = randomBytes(CHUNK + 7);
    const init = await t.ok('POST', '/upload/init', { token: t.token, body: initBody('same.bin', bytes) });
    await putParts(init.upload_id, plan(bytes));
    const refused = await t.call('POST', `/upload/${init.upload_id}/complete`, { token: t.token, body: { conflict_strategy: 'reject' } });
    expect(refused.body.code).toBe(10510);
    await t.ok('POST', `/upload/${init.upload_id}/abort`, { token: t.token });
    const { init: again, node } = await upload('later.bin', bytes);
    expect(again.instant).toBe(true);
    expect((await stored(node.id)).equals(bytes)).toBe(true);
  });

  it('refuses an upload beyond the quota', async () => {
    await t.control('PATCH', '/users', { email: 'demo@harbex.test', quota_limit: 1000 });
    expect((await t.call('POST', '/upload/init', { token: t.token, body: initBody('big.bin', randomBytes(2000)) })).body.code).toBe(10101);
  });
});
