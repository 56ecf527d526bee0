// Accounts and sessions as the shell core uses them: login, device registration (with the
// must-change-password state), password change, refresh rotation, expiry, logout, registration.

import { describe, expect, it } from 'vitest';
import { DEMO, useCloud } from './helpers.js';

const t = useCloud();

const device = { app_version: '1.0.0', device_id: 'dev-1', device_name: 'workstation', platform: 'linux' };

describe('login', () => {
  it('answers a token pair and session cookies, and the token opens the account', async () => {
    const reply = await t.call('POST', '/auth/email/login', { body: { email: ` ${DEMO.email.toUpperCase()} `, password: DEMO.password } });
    expect(reply.status).toBe(200);
    expect(reply.body.code).toBe(0);
    const { access_token, refresh_token } = reply.body.data;
    expect(access_token).toMatch(/^at_/);
    expect(refresh_token).toMatch(/^rt_/);
    const cookies = reply.headers.getSetCookie().join('\n');
    expect(cookies).toMatch(/harbex_at=at_[^;]+; Path=\/harbex; HttpOnly/);
    expect(cookies).toMatch(/harbex_rt=rt_[^;]+; Path=\/harbex\/api\/v1\/auth; HttpOnly/);
    const me = await t.ok('GET', '/auth/me', { token: access_token });
    expect(me).toMatchObject({ email: DEMO.email, must_change_pwd: false, has_org: true });
  });

  it.each([
    ['a wrong password', { email: DEMO.email, password: 'wrong-1234' }, 401, 11509],
    ['an unknown address', { email: 'nobody@harbex.test', password: 'whatever1' }, 401, 11509],
    ['an empty password', { email: DEMO.email, password: '' }, 400, 10401],
    ['a number for the address', { email: 5, password: 'x' }, 400, 10401],
  ])('refuses %s with an envelope', async (_, body, status, code) => {
    const reply = await t.call('POST', '/auth/email/login', { body });
    expect(reply.status).toBe(status);
    expect(reply.body).toMatchObject({ code, data: null });
    expect(reply.body.message).not.toBe('');
  });

  it('locks the account after five wrong passwords in a row, even for the right one', async () => {
    for (let i = 0; i < 5; i += 1) await t.call('POST', '/auth/email/login', { body: { email: DEMO.email, password: 'wrong-1234' } });
    const reply = await t.call('POST', '/auth/email/login', { body: { email: DEMO.email, password: DEMO.password } });
    expect(reply.body.code).toBe(11506);
    await t.control('POST', '/clock', { advance_ms: 15 * 60 * 1000 });
    expect((await t.login()).access_token).toBeTruthy();
  });
});

describe('unauthorised requests', () => {
  it.each([
    ['no token', undefined],
    ['an unknown token', 'at_forged'],
  ])('answer 401 with code 10001 for %s', async (_, token) => {
    const reply = await t.call('GET', '/nodes/0/children', { token });
    expect(reply.status).toBe(401);
    expect(reply.body).toMatchObject({ code: 10001, message: '未认证或令牌已过期' });
  });

  it('expires access tokens after their lifetime, and a refresh brings the session back', async () => {
    await t.control('POST', '/config', { access_ttl_seconds: 60 });
    const session = await t.login();
    expect((await t.call('GET', '/auth/me', { token: session.access_token })).status).toBe(200);
    await t.control('POST', '/clock', { advance_ms: 60 * 1000 });
    expect((await t.call('GET', '/auth/me', { token: session.access_token })).status).toBe(401);
    const renewed = await t.ok('POST', '/auth/refresh', { body: { refresh_token: session.refresh_token } });
    expect((await t.call('GET', '/auth/me', { token: renewed.access_token })).status).toBe(200);
  });

  it('expires every access token at once on request, keeping refresh tokens', async () => {
    const session = await t.login();
    await t.control('POST', '/expire-tokens', {});
    expect((await t.call('GET', '/auth/me', { token: session.access_token })).body.code).toBe(10001);
    expect((await t.call('POST', '/auth/refresh', { body: { refresh_token: session.refresh_token } })).body.code).toBe(0);
  });
});

describe('refresh', () => {
  it('rotates the refresh token; presenting a spent one ends the whole session', async () => {
    const first = await t.login();
    const second = await t.ok('POST', '/auth/refresh', { body: { refresh_token: first.refresh_token } });
    expect(second.refresh_token).not.toBe(first.refresh_token);
    const replay = await t.call('POST', '/auth/refresh', { body: { refresh_token: first.refresh_token } });
    expect(replay.status).toBe(401);
    expect(replay.body.code).toBe(10001);
    // The replay took the newer pair down with it.
    expect((await t.call('GET', '/auth/me', { token: second.access_token })).status).toBe(401);
    expect((await t.call('POST', '/auth/refresh', { body: { refresh_token: second.refresh_token } })).body.code).toBe(10001);
  });

  it('renews a browser session from its cookie when the body is an empty object', async () => {
    const login = await t.call('POST', '/auth/email/login', { body: { email: DEMO.email, password: DEMO.password } });
    const cookie = login.headers
      .getSetCookie()
      .map((c) => c.split(';')[0])
      .join('; ');
    const reply = await t.call('POST', '/auth/refresh', { body: {}, headers: { cookie } });
    expect(reply.body.code).toBe(0);
    expect(reply.body.data.access_token).toMatch(/^at_/);
    expect(reply.headers.getSetCookie().join('\n')).toContain(`harbex_at=${reply.body.data.access_token}`);
    expect((await t.call('POST', '/auth/refresh', { body: {} })).status).toBe(401);
  });
});

describe('device registration and the initial password', () => {
  it('registers the device of a normal account', async () => {
    const { access_token } = await t.login();
    expect(await t.ok('POST', '/auth/device/register', { token: access_token, body: device })).toMatchObject({ device_id: 'dev-1' });
    const { devices } = await t.ok('GET', '/__fake/sync');
    expect(devices).toEqual([expect.objectContaining({ device_id: 'dev-1', platform: 'linux', device_name: 'workstation', app_version: '1.0.0' })]);
  });

  it('answers 11508 for an account that must change its password, keeps the session, and clears the state on change', async () => {
    await t.control('POST', '/users', { email: 'new@harbex.test', password: 'initial123', name: '新同事', must_change_pwd: true });
    const session = await t.login('new@harbex.test', 'initial123');
    const reply = await t.call('POST', '/auth/device/register', { token: session.access_token, body: device });
    expect(reply.status).toBe(403);
    expect(reply.body.code).toBe(11508);
    expect((await t.ok('GET', '/__fake/sync')).devices).toHaveLength(1);
    expect(await t.ok('GET', '/auth/me', { token: session.access_token })).toMatchObject({ must_change_pwd: true });

    const weak = await t.call('POST', '/auth/email/change-password', { token: session.access_token, body: { code: '', old_password: 'initial123', password: 'short' } });
    expect(weak.body.code).toBe(11519);
    const wrongOld = await t.call('POST', '/auth/email/change-password', { token: session.access_token, body: { code: '', old_password: 'nope', password: 'better456' } });
    expect(wrongOld.body.code).toBe(11509);
    await t.ok('POST', '/auth/email/change-password', { token: session.access_token, body: { code: '', old_password: 'initial123', password: 'better456' } });

    // The change ends the session; the new password signs in and the device registers cleanly.
    expect((await t.call('GET', '/auth/me', { token: session.access_token })).status).toBe(401);
    expect((await t.call('POST', '/auth/email/login', { body: { email: 'new@harbex.test', password: 'initial123' } })).body.code).toBe(11509);
    const again = await t.login('new@harbex.test', 'better456');
    expect((await t.call('POST', '/auth/device/register', { token: again.access_token, body: device })).body.code).toBe(0);
    expect(await t.ok('GET', '/auth/me', { token: again.access_token })).toMatchObject({ must_change_pwd: false });
  });

  it('refuses a device registration without a device id', async () => {
    const { access_token } = await t.login();
    expect((await t.call('POST', '/auth/device/register', { token: access_token, body: { ...device, device_id: ' ' } })).body.code).toBe(10401);
  });
});

describe('logout', () => {
  it('ends the session and its refresh token; without a session it still succeeds', async () => {
    const session = await t.login();
    expect((await t.call('POST', '/auth/logout', { token: session.access_token, body: {} })).body.code).toBe(0);
    expect((await t.call('GET', '/auth/me', { token: session.access_token })).status).toBe(401);
    expect((await t.call('POST', '/auth/refresh', { body: { refresh_token: session.refresh_token } })).body.code).toBe(10001);
    expect((await t.call('POST', '/auth/logout', { body: {} })).body.code).toBe(0);
  });
});

describe('registration with an e-mail code', () => {
  const address = 'fresh@harbex.test';
  const lastCode = async () => (await t.ok('GET', `/__fake/mail?email=${address}`)).list.at(-1).code;

  it('registers a personal account with the code that was sent, once', async () => {
    await t.ok('POST', '/auth/email/send-code', { body: { email: address, purpose: 'register', captcha_answer: '' } });
    const code = await lastCode();
    expect(code).toMatch(/^\d{6}$/);
    const wrong = await t.call('POST', '/auth/email/register', { body: { code: code === '000000' ? '111111' : '000000', email: address, name: '', password: 'fresh1234' } });
    expect(wrong.body.code).toBe(11501);
    const session = await t.ok('POST', '/auth/email/register', { body: { code, email: address, name: '', password: 'fresh1234' } });
    expect(await t.ok('GET', '/auth/me', { token: session.access_token })).toMatchObject({ email: address, name: 'fresh', has_org: false });
    const reused = await t.call('POST', '/auth/email/register', { body: { code, email: 'other@harbex.test', name: '', password: 'fresh1234' } });
    expect(reused.body.code).toBe(11501);
    const taken = await t.call('POST', '/auth/email/register', { body: { code: await sendAndRead('demo@harbex.test'), email: DEMO.email, name: '', password: 'fresh1234' } });
    expect(taken.body.code).toBe(11505);
  });

  async function sendAndRead(email) {
    await t.ok('POST', '/auth/email/send-code', { body: { email, purpose: 'register' } });
    return (await t.ok('GET', `/__fake/mail?email=${email}`)).list.at(-1).code;
  }

  it('limits resends to one a minute and asks for the picture challenge for a second code', async () => {
    await t.ok('POST', '/auth/email/send-code', { body: { email: address, purpose: 'register' } });
    expect((await t.call('POST', '/auth/email/send-code', { body: { email: address, purpose: 'register' } })).body.code).toBe(11502);
    await t.control('POST', '/clock', { advance_ms: 61 * 1000 });
    const needs = await t.call('POST', '/auth/email/send-code', { body: { email: address, purpose: 'register' } });
    expect(needs.body.code).toBe(11513);
    const captcha = await t.ok('GET', '/auth/captcha');
    expect(captcha.image).toMatch(/^data:image\/svg\+xml;base64,/);
    const bad = await t.call('POST', '/auth/email/send-code', { body: { email: address, purpose: 'register', captcha_id: captcha.id, captcha_answer: 'zzzz' } });
    expect(bad.body.code).toBe(11514);
    const fresh = await t.ok('GET', '/auth/captcha');
    const { answer } = await t.ok('GET', `/__fake/captcha/${fresh.id}`);
    await t.ok('POST', '/auth/email/send-code', { body: { email: address, purpose: 'register', captcha_id: fresh.id, captcha_answer: answer.toLowerCase() } });
  });

  it('refuses registration when it is switched off', async () => {
    await t.control('POST', '/config', { registration_enabled: false });
    expect(await t.ok('GET', '/auth/options')).toMatchObject({ registration_enabled: false, mail_ready: true });
    expect((await t.call('POST', '/auth/email/register', { body: { code: '123456', email: address, name: '', password: 'fresh1234' } })).body.code).toBe(11504);
  });

  it('resets a password with a reset code and ends the old sessions', async () => {
    const before = await t.login();
    await t.ok('POST', '/auth/email/send-code', { body: { email: DEMO.email, purpose: 'reset' } });
    const { code } = (await t.ok('GET', `/__fake/mail?email=${DEMO.email}`)).list.at(-1);
    await t.ok('POST', '/auth/email/reset-password', { body: { email: DEMO.email, code, password: 'renewed123' } });
    expect((await t.call('GET', '/auth/me', { token: before.access_token })).status).toBe(401);
    expect((await t.login(DEMO.email, 'renewed123')).access_token).toBeTruthy();
  });
});
