// The IM side of the service: signed page configurations and file cards sent to chats, with
// chosen recipients failing on request.

import { describe, expect, it } from 'vitest';
import { DEMO, useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const byName = async (id, name) => (await t.ok('GET', `/nodes/${id}/children?page_size=200`, { token: t.token })).list.find((n) => n.name === name);

describe('IM sign-in', () => {
  const page = 'http://127.0.0.1:17321/harbex/';

  it('answers the authorisation address as JSON, and redirects to it otherwise', async () => {
    const { authorize_url: address } = await t.ok('GET', `/auth/login?redirect=${encodeURIComponent(page)}&format=json&tenant_code=ABC_1`);
    const url = new URL(address);
    expect(url.protocol).toBe('https:');
    expect(Object.fromEntries(url.searchParams)).toMatchObject({ client_id: 'harbex-fake-im', scope: 'user:profile:read', state: page });
    expect(url.searchParams.get('redirect_uri')).toMatch(/\/harbex\/api\/v1\/auth\/callback$/);
    const redirect = await t.call('GET', `/auth/login?redirect=${encodeURIComponent(page)}`);
    expect(redirect.status).toBe(302);
    expect(redirect.headers.get('location')).toBe(address);
    expect((await t.call('GET', '/auth/login?redirect=%2Frelative')).body.code).toBe(10401);
    expect((await t.control('GET', '/im/logins')).list.map((l) => l.tenant_code)).toEqual(['ABC_1', '']);
  });

  it('exchanges a code once for a session of its IM user; an unknown or spent code is refused', async () => {
    const { code, external_user_id: external } = await t.control('POST', '/im/codes', { email: DEMO.email });
    const exchange = await t.call('POST', '/auth/jssdk', { body: { auth_code: code, tenant_code: 'ABC_1' } });
    expect(exchange.body.code).toBe(0);
    expect(exchange.headers.get('set-cookie')).toMatch(/harbex_at=/);
    const me = await t.ok('GET', '/auth/me', { token: exchange.body.data.access_token });
    expect(me).toMatchObject({ email: DEMO.email, external_user_id: external });
    expect(external).toMatch(/^im:/);
    for (const auth_code of [code, 'imc_unknown']) {
      const refused = await t.call('POST', '/auth/jssdk', { body: { auth_code } });
      expect([refused.status, refused.body.code]).toEqual([401, 10001]);
    }
  });

  it('lets a code expire after five minutes', async () => {
    const { code } = await t.control('POST', '/im/codes', { email: DEMO.email, external_user_id: 'im:zhang' });
    await t.control('POST', '/clock', { advance_ms: 5 * 60 * 1000 + 1 });
    expect((await t.call('POST', '/auth/jssdk', { body: { auth_code: code } })).body.code).toBe(10001);
  });
});

describe('signed-in record fields set by tests', () => {
  it('reports the per-user fields and switches a test sets', async () => {
    await t.control('PATCH', '/users', { email: DEMO.email, has_org: false, must_change_pwd: true, office_edit: 'enabled', external_user_id: 'im:demo' });
    expect(await t.ok('GET', '/auth/me', { token: t.token })).toMatchObject({ has_org: false, must_change_pwd: true, office_edit: 'enabled', external_user_id: 'im:demo' });
  });
});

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
