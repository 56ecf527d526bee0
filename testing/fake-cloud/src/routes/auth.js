// Accounts and sessions: e-mail login and registration, codes and captchas, password change and
// reset, logout, token refresh, device registration and the signed-in user's record.

import { randomInt } from 'node:crypto';
import { fault } from '../errors.js';
import { CLEARED_COOKIES, parseCookies, sessionCookies } from '../http.js';
import { quotaUsed } from '../drive.js';
import { departmentName } from '../org.js';
import { officeFeature } from './office.js';

const PURPOSES = new Set(['register', 'reset', 'bind', 'verify', 'change']);
const CODE_TTL_MS = 10 * 60 * 1000;
const RESEND_MS = 60 * 1000;
const LOCK_MS = 15 * 60 * 1000;
const NAME_MAX = 64;
const CAPTCHA_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

export function register(router) {
  router.add('POST', '/auth/email/login', login, { auth: 'none' });
  router.add('POST', '/auth/email/register', registerAccount, { auth: 'none' });
  router.add('POST', '/auth/email/send-code', sendCode, { auth: 'optional' });
  router.add('GET', '/auth/captcha', captcha, { auth: 'none' });
  router.add('GET', '/auth/options', options, { auth: 'none' });
  router.add('POST', '/auth/email/change-password', changePassword);
  router.add('POST', '/auth/email/reset-password', resetPassword, { auth: 'none' });
  router.add('POST', '/auth/email/verify', verifyEmail);
  router.add('POST', '/auth/logout', logout, { auth: 'optional' });
  router.add('POST', '/auth/refresh', refresh, { auth: 'none' });
  router.add('POST', '/auth/device/register', registerDevice);
  router.add('GET', '/auth/me', (ctx) => meView(ctx.state, ctx.user));
  router.add('PUT', '/auth/me', updateMe);
}

export function meView(state, user) {
  return {
    id: user.id,
    name: user.name,
    avatar_url: user.avatar_url,
    tenant_id: user.tenant_id,
    external_user_id: user.external_user_id,
    department: departmentName(state, user),
    role: user.role,
    features: {},
    office_preview: officeFeature(state, user, 'preview'),
    office_edit: officeFeature(state, user, 'edit'),
    ai_qa: user.ai_qa ?? 'missing',
    quota: { used: quotaUsed(state, user), limit: user.quota_limit, status: user.quota_status },
    clearance: 0,
    classification_levels: [],
    file_watermark: user.file_watermark ?? false,
    screen_watermark: user.screen_watermark ?? { enabled: false, parts: [] },
    has_org: user.has_org,
    allow_pull: user.allow_pull,
    email: user.email,
    email_verified: user.email_verified,
    must_change_pwd: user.must_change_pwd,
    must_verify_email: false,
    product_name: '汀岚云盘',
    custom_name: user.custom_name,
    custom_avatar_url: user.custom_avatar_url,
  };
}

export function text(body, key) {
  const value = body[key];
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw fault(10401, `${key} 须是文本`);
  return value;
}

export function checkEmail(email) {
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) throw fault(10401, '邮箱格式不正确');
}

export function checkPolicy(password) {
  if (password.length < 8 || password.length > 64 || !/[A-Za-z]/.test(password) || !/\d/.test(password)) {
    throw fault(11519, '密码至少 8 位，且同时包含字母和数字');
  }
}

export function startSession(ctx, user) {
  const tokens = ctx.state.issueSession(user);
  const { accessTtlMs, refreshTtlMs } = ctx.state.config;
  ctx.cookies.push(...sessionCookies(tokens, Math.floor(accessTtlMs / 1000), Math.floor(refreshTtlMs / 1000)));
  return { ...tokens, user: meView(ctx.state, user) };
}

// A code is used once, only for its address and purpose, within ten minutes of being sent.
export function findCode(state, email, purpose, code) {
  const now = state.now();
  const found = state.emailCodes.find((entry) => entry.email === email && entry.purpose === purpose && entry.code === code && !entry.used && entry.expiresAt > now);
  if (!found) throw fault(11501);
  return found;
}

function takeCode(state, email, purpose, code) {
  findCode(state, email, purpose, code).used = true;
}

function login(ctx) {
  const { state, body } = ctx;
  const email = text(body, 'email').trim().toLowerCase();
  const password = text(body, 'password');
  if (email === '' || password === '') throw fault(10401, '请输入邮箱和密码');
  const user = state.userByEmail(email);
  if (user?.disabled) throw fault(11507);
  if (user && user.lockedUntil > state.now()) throw fault(11506, '密码错误次数过多，账号已锁定 15 分钟');
  if (!user || !state.checkPassword(user, password)) {
    if (user) {
      user.failedLogins += 1;
      if (user.failedLogins >= state.config.lockAfterFailures) {
        user.lockedUntil = state.now() + LOCK_MS;
        user.failedLogins = 0;
      }
    }
    throw fault(11509);
  }
  user.failedLogins = 0;
  return startSession(ctx, user);
}

function registerAccount(ctx) {
  const { state, body } = ctx;
  if (!state.config.registrationEnabled) throw fault(11504);
  const email = text(body, 'email').trim().toLowerCase();
  const password = text(body, 'password');
  checkEmail(email);
  takeCode(state, email, 'register', text(body, 'code').trim());
  checkPolicy(password);
  if (state.userByEmail(email)) throw fault(11505);
  const user = state.createUser({ email, password, name: text(body, 'name').trim(), has_org: false, role: 4 });
  return startSession(ctx, user);
}

function sendCode(ctx) {
  const { state, body } = ctx;
  if (!state.config.mailReady) throw fault(11503);
  const email = text(body, 'email').trim().toLowerCase();
  const purpose = text(body, 'purpose');
  checkEmail(email);
  if (!PURPOSES.has(purpose)) throw fault(10401, '验证码用途不正确');
  const now = state.now();
  const earlier = state.mail.filter((mail) => mail.to === email && now - mail.atMs < CODE_TTL_MS);
  if (earlier.some((mail) => now - mail.atMs < RESEND_MS)) throw fault(11502);
  // A second code for the same address within ten minutes needs the picture challenge first.
  if (earlier.length > 0 || state.config.captchaAlways) {
    const id = text(body, 'captcha_id');
    if (id === '') throw fault(11513);
    const challenge = state.captchas.get(id);
    state.captchas.delete(id);
    if (!challenge || challenge.expiresAt <= now || challenge.answer !== text(body, 'captcha_answer').trim().toUpperCase()) throw fault(11514);
  }
  const code = String(randomInt(0, 1000000)).padStart(6, '0');
  state.emailCodes.push({ email, purpose, code, expiresAt: now + CODE_TTL_MS, used: false });
  state.mail.push({ to: email, purpose, code, at: state.iso(now), atMs: now });
  return { sent: true };
}

function captcha(ctx) {
  const { state } = ctx;
  const answer = Array.from({ length: 4 }, () => CAPTCHA_LETTERS[randomInt(0, CAPTCHA_LETTERS.length)]).join('');
  const id = `cap_${state.nextId()}`;
  state.captchas.set(id, { answer, expiresAt: state.now() + 5 * 60 * 1000 });
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="104" height="38"><rect width="104" height="38" fill="#eef2f7"/><text x="52" y="26" font-size="20" font-family="monospace" text-anchor="middle" fill="#35495e" letter-spacing="4">${answer}</text></svg>`;
  return { id, image: `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}` };
}

function options(ctx) {
  const { config } = ctx.state;
  return { registration_enabled: config.registrationEnabled, invite_enabled: false, mail_ready: config.mailReady, product_name: '汀岚云盘' };
}

function changePassword(ctx) {
  const { state, body, user } = ctx;
  const oldPassword = text(body, 'old_password');
  const code = text(body, 'code').trim();
  const password = text(body, 'password');
  if (oldPassword !== '') {
    if (!state.checkPassword(user, oldPassword)) throw fault(11509, '原密码不正确');
  } else if (code !== '') {
    takeCode(state, user.email, 'change', code);
  } else {
    throw fault(10401, '请输入原密码或邮箱验证码');
  }
  checkPolicy(password);
  state.setPassword(user, password);
  user.must_change_pwd = false;
  // Every session of the account ends: the user signs in again with the new password.
  state.endUserSessions(user.id);
  ctx.cookies.push(...CLEARED_COOKIES);
  return { ok: true };
}

function resetPassword(ctx) {
  const { state, body } = ctx;
  const email = text(body, 'email').trim().toLowerCase();
  const password = text(body, 'password');
  checkEmail(email);
  const user = state.userByEmail(email);
  if (!user) throw fault(11501);
  takeCode(state, email, 'reset', text(body, 'code').trim());
  checkPolicy(password);
  state.setPassword(user, password);
  user.must_change_pwd = false;
  user.lockedUntil = 0;
  state.emit([user.id], 'session.revoked', { reason: 'password_reset' });
  state.endUserSessions(user.id);
  return { ok: true };
}

function verifyEmail(ctx) {
  takeCode(ctx.state, ctx.user.email, 'verify', text(ctx.body, 'code').trim());
  ctx.user.email_verified = true;
  return { ok: true };
}

function logout(ctx) {
  if (ctx.session) ctx.state.endFamily(ctx.session.family);
  const refreshCookie = parseCookies(ctx.req.headers.cookie).harbex_rt;
  const record = refreshCookie ? ctx.state.refreshTokens.get(refreshCookie) : null;
  if (record) ctx.state.endFamily(record.family);
  ctx.cookies.push(...CLEARED_COOKIES);
  return null;
}

// The shell sends its refresh token in the body; a browser sends an empty object and its cookie.
function refresh(ctx) {
  const presented = text(ctx.body, 'refresh_token') || parseCookies(ctx.req.headers.cookie).harbex_rt || '';
  try {
    const { tokens } = ctx.state.rotate(presented);
    const { accessTtlMs, refreshTtlMs } = ctx.state.config;
    ctx.cookies.push(...sessionCookies(tokens, Math.floor(accessTtlMs / 1000), Math.floor(refreshTtlMs / 1000)));
    return tokens;
  } catch (error) {
    ctx.cookies.push(...CLEARED_COOKIES);
    throw error;
  }
}

function registerDevice(ctx) {
  const { state, body, user } = ctx;
  const deviceId = text(body, 'device_id').trim();
  if (deviceId === '' || deviceId.length > 128) throw fault(10401, '设备编号不正确');
  const key = `${user.id}:${deviceId}`;
  const known = state.devices.get(key);
  const device = {
    user_id: user.id,
    device_id: deviceId,
    device_name: text(body, 'device_name'),
    platform: text(body, 'platform'),
    app_version: text(body, 'app_version'),
    registered_at: known?.registered_at ?? state.iso(),
    last_seen: state.iso(),
  };
  state.devices.set(key, device);
  // The device is recorded, and the session stays, but the account must change its initial
  // password before it goes on.
  if (user.must_change_pwd) throw fault(11508);
  return { device_id: deviceId, status: 'approved' };
}

function updateMe(ctx) {
  const { body, user } = ctx;
  if ('allow_pull' in body) {
    if (typeof body.allow_pull !== 'boolean') throw fault(10401, 'allow_pull 须是布尔值');
    user.allow_pull = body.allow_pull;
    return { allow_pull: user.allow_pull };
  }
  const name = text(body, 'name').trim();
  if (name === '' || [...name].length > NAME_MAX) throw fault(10401, `名称须是 1 到 ${NAME_MAX} 个字`);
  user.custom_name = name;
  return { name };
}
