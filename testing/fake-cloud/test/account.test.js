// The signed-in user's picture and e-mail binding: the multipart upload with its 2 MiB limit and
// the picture served back, nicknames up to 64 characters, and binding an address to an account
// without one, with the merge question when the address owns a personal drive.

import { describe, expect, it } from 'vitest';
import { DEMO, useCloud } from './helpers.js';

const t = useCloud({ signedIn: true });

const MiB = 1024 * 1024;

function avatarForm(bytes, type = 'image/png', field = 'file') {
  const form = new FormData();
  form.append(field, new Blob([bytes], { type }), 'face.png');
  return form;
}

async function postAvatar(form, token = t.token) {
  const res = await fetch(`${t.api}/auth/me/avatar`, { method: 'POST', body: form, headers: { authorization: `Bearer ${token}` } });
  return { status: res.status, body: await res.json() };
}

describe('avatar', () => {
  it('stores a picture, names it in the user record and serves it back', async () => {
    const bytes = Buffer.from('\x89PNG fake picture');
    const reply = await postAvatar(avatarForm(bytes));
    expect(reply.body.code).toBe(0);
    const url = reply.body.data.avatar_url;
    expect(url).toMatch(/^\/avatars\/\d+\?v=1$/);
    expect((await t.ok('GET', '/auth/me', { token: t.token })).custom_avatar_url).toBe(url);
    const served = await t.call('GET', url);
    expect(served.status).toBe(200);
    expect(served.headers.get('content-type')).toBe('image/png');
    expect(served.buffer.equals(bytes)).toBe(true);
    const again = await postAvatar(avatarForm(Buffer.from('second'), 'image/webp'));
    expect(again.body.data.avatar_url).toMatch(/\?v=2$/);
  });

  it.each([
    ['a picture above 2 MiB', () => avatarForm(Buffer.alloc(3 * MiB)), '头像不能超过 2MB'],
    ['a picture one byte above the limit', () => avatarForm(Buffer.alloc(2 * MiB + 1)), '头像不能超过 2MB'],
    ['a file that is no picture', () => avatarForm(Buffer.from('x'), 'text/plain'), '头像只能是 PNG、JPEG、GIF 或 WebP 图片'],
    ['a form without the file field', () => avatarForm(Buffer.from('x'), 'image/png', 'other'), '没有收到头像文件'],
  ])('refuses %s and keeps the old picture', async (_, form, message) => {
    const reply = await postAvatar(form());
    expect(reply.body).toMatchObject({ code: 10401, message });
    expect((await t.ok('GET', '/auth/me', { token: t.token })).custom_avatar_url).toBe('');
  });

  it('takes a picture at exactly 2 MiB, and refuses a JSON body', async () => {
    expect((await postAvatar(avatarForm(Buffer.alloc(2 * MiB)))).body.code).toBe(0);
    const json = await t.call('POST', '/auth/me/avatar', { token: t.token, body: { file: 'x' } });
    expect(json.body.code).toBe(10401);
  });

  it('answers 404 for a user without a stored picture', async () => {
    expect((await t.call('GET', '/avatars/1')).status).toBe(404);
  });
});

describe('nickname', () => {
  it.each([
    ['字'.repeat(64), 0],
    ['字'.repeat(65), 10401],
    ['   ', 10401],
  ])('a name of %s characters answers %s', async (name, code) => {
    const reply = await t.call('PUT', '/auth/me', { token: t.token, body: { name } });
    expect(reply.body.code).toBe(code);
  });
});

describe('e-mail binding', () => {
  // An IM account: signed in, but without an address of its own.
  async function imAccount() {
    await t.control('POST', '/users', { email: 'im@harbex.test', password: 'imuser2024', name: '小林' });
    const { access_token } = await t.login('im@harbex.test', 'imuser2024');
    await t.control('PATCH', '/users', { email: 'im@harbex.test', new_email: '', external_user_id: 'im:kobayashi' });
    return access_token;
  }

  async function codeFor(email, token) {
    await t.ok('POST', '/auth/email/send-code', { token, body: { email, purpose: 'bind' } });
    const mail = await t.ok('GET', `/__fake/mail?email=${encodeURIComponent(email)}`);
    return mail.list.at(-1).code;
  }

  it('binds a fresh address with the mailed code; the address then signs in to the account', async () => {
    const token = await imAccount();
    expect(await t.ok('GET', '/auth/me', { token })).toMatchObject({ email: '', external_user_id: 'im:kobayashi' });
    const code = await codeFor('kobayashi@harbex.test', token);
    const wrong = await t.call('POST', '/auth/email/bind', { token, body: { email: 'kobayashi@harbex.test', code: '000000', password: 'newpass2024' } });
    expect(wrong.body.code).toBe(11501);
    await t.ok('POST', '/auth/email/bind', { token, body: { email: 'kobayashi@harbex.test', code, password: 'newpass2024' } });
    const me = await t.ok('GET', '/auth/me', { token });
    expect(me).toMatchObject({ email: 'kobayashi@harbex.test', email_verified: true, name: '小林' });
    expect((await t.login('kobayashi@harbex.test', 'newpass2024')).user.id).toBe(me.id);
    const twice = await t.call('POST', '/auth/email/bind', { token, body: { email: 'other@harbex.test', code, password: 'newpass2024' } });
    expect(twice.body.code).toBe(10401);
  });

  it('asks before folding in a personal drive, and folds it in once confirmed', async () => {
    await t.control('POST', '/users', { email: 'solo@harbex.test', password: 'solo2024x', has_org: false });
    await t.control('POST', '/files', { email: 'solo@harbex.test', path: '旅行/照片.jpg', size: 300 });
    await t.control('POST', '/files', { email: 'solo@harbex.test', path: '笔记.txt', content: 'hello' });
    const token = await imAccount();
    const code = await codeFor('solo@harbex.test', token);
    const body = { email: 'solo@harbex.test', code, password: 'merged2024' };
    const asked = await t.call('POST', '/auth/email/bind', { token, body });
    expect(asked.status).toBe(409);
    expect(asked.body.code).toBe(11522);
    expect(asked.body.data).toMatchObject({ email: 'solo@harbex.test', count: 3, used_bytes: 305, truncated: false });
    expect(asked.body.data.items.map((i) => [i.path, i.folder])).toEqual([
      ['/旅行', true],
      ['/旅行/照片.jpg', false],
      ['/笔记.txt', false],
    ]);
    // The question spends nothing: the same code confirms.
    await t.ok('POST', '/auth/email/bind', { token, body: { ...body, confirm: true } });
    const tree = await t.ok('GET', '/__fake/tree?email=solo@harbex.test');
    expect(tree.list.map((n) => n.path)).toEqual(['/旅行', '/旅行/照片.jpg', '/笔记.txt']);
    expect((await t.login('solo@harbex.test', 'merged2024')).user.external_user_id).toBe('im:kobayashi');
  });

  it('refuses an address that belongs to an organisation account', async () => {
    const token = await imAccount();
    const code = await codeFor('lilei@harbex.test', token);
    const reply = await t.call('POST', '/auth/email/bind', { token, body: { email: 'lilei@harbex.test', code, password: 'newpass2024' } });
    expect(reply.body.code).toBe(11505);
    expect((await t.ok('GET', '/auth/me', { token })).email).toBe('');
  });

  it('keeps the demo account, which has an address, from binding another', async () => {
    const reply = await t.call('POST', '/auth/email/bind', { token: t.token, body: { email: 'x@harbex.test', code: '123456', password: 'newpass2024' } });
    expect(reply.body.code).toBe(10401);
    expect((await t.ok('GET', '/auth/me', { token: t.token })).email).toBe(DEMO.email);
  });
});
