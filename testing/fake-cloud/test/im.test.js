// The IM side of the service: signed page configurations and file cards sent to chats, with
// chosen recipients failing on request.

import { describe, expect, it } from 'vitest';
import { useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const byName = async (id, name) => (await t.ok('GET', `/nodes/${id}/children?page_size=200`, { token: t.token })).list.find((n) => n.name === name);

describe('jssdk configuration', () => {
  it('signs the page address for the asked methods, differently each time, and records it', async () => {
    const url = 'http://127.0.0.1:17321/harbex/';
    const a = await t.ok('GET', `/auth/jssdk-config?url=${encodeURIComponent(url)}&jsApiList=chooseChat`, { token: t.token });
    const b = await t.ok('GET', `/auth/jssdk-config?url=${encodeURIComponent(url)}&jsApiList=chooseChat`, { token: t.token });
    expect(a).toMatchObject({ appKey: 'harbex-fake-im', url, jsApiList: ['chooseChat'] });
    expect(a.signature).toMatch(/^[0-9a-f]{64}$/);
    expect(a.nonceStr).not.toBe(b.nonceStr);
    expect(a.timestamp).toBeGreaterThan(1e9);
    expect((await t.control('GET', '/im/configs')).list).toHaveLength(2);
  });

  it('needs a signed-in user and an absolute address', async () => {
    expect((await t.call('GET', '/auth/jssdk-config?url=http%3A%2F%2Fa%2F')).status).toBe(401);
    expect((await t.call('GET', '/auth/jssdk-config?url=%2Frelative', { token: t.token })).body.code).toBe(10401);
  });
});

describe('file cards', () => {
  it('sends a file card to users and groups; chosen ids fail and are answered as failed', async () => {
    const file = await byName('0', '季度数据.csv');
    await t.control('POST', '/im/fail', { ids: ['202'] });
    const reply = await t.ok('POST', `/nodes/${file.id}/im-card`, { token: t.token, body: { users: ['101', '202'], groups: ['9001'] } });
    expect(reply).toEqual({ sent: 2, failed: ['202'] });
    const [card] = (await t.control('GET', '/im/cards')).list;
    expect(card).toMatchObject({ node_id: file.id, name: '季度数据.csv', users: ['101'], groups: ['9001'], failed: ['202'] });
  });

  it.each([
    ['a folder', async () => (await byName('0', '文档')).id, { users: ['1'] }, 10401],
    ['no recipients', async () => (await byName('0', '季度数据.csv')).id, {}, 10401],
    ['a non-numeric id', async () => (await byName('0', '季度数据.csv')).id, { users: ['abc'] }, 10401],
    ['more than 20 users', async () => (await byName('0', '季度数据.csv')).id, { users: Array.from({ length: 21 }, (_, i) => String(i + 1)) }, 10401],
    ['a node nobody sees', async () => '999999', { users: ['1'] }, 10404],
  ])('refuses %s', async (_what, id, body, code) => {
    const reply = await t.call('POST', `/nodes/${await id()}/im-card`, { token: t.token, body });
    expect(reply.body.code).toBe(code);
    expect((await t.control('GET', '/im/cards')).list).toEqual([]);
  });

  it('forgets cards and failing ids on reset', async () => {
    const file = await byName('0', '季度数据.csv');
    await t.control('POST', '/im/fail', { ids: ['1'] });
    await t.ok('POST', `/nodes/${file.id}/im-card`, { token: t.token, body: { users: ['1', '2'] } });
    await t.control('POST', '/reset');
    expect((await t.control('GET', '/im/cards')).list).toEqual([]);
    const token = (await t.login()).access_token;
    expect(await t.ok('POST', `/nodes/${file.id}/im-card`, { token, body: { users: ['1'] } })).toEqual({ sent: 1, failed: [] });
  });
});
