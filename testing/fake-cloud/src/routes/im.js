// The IM client's side of the service: the sign-in through the IM platform (the authorisation
// address, and the exchange of a one-time code the IM client hands the page for a session), the
// signature a page needs before the IM client opens its chat chooser, and file cards sent to chats. The fake signs with its own key; the IM host's
// stand-in in the tests accepts any configuration the page forwards. Cards sent are kept for the
// tests to read, and chosen recipient ids can be made to fail.

import { createHmac, randomBytes } from 'node:crypto';
import { fault } from '../errors.js';
import { FOLDER, visibleNode } from '../drive.js';
import { startSession } from './auth.js';

export const IM_APP_KEY = 'harbex-fake-im';
const CONFIG_TTL_MS = 2 * 60 * 60 * 1000;
/** The IM platform's authorisation page; the fake never serves it, a page only navigates there. */
export const IM_AUTHORIZE_URL = 'https://im.fake.test/oauth/authorize';
export const IM_SCOPE = 'user:profile:read';
const AUTH_CODE_TTL_MS = 5 * 60 * 1000;

export function register(router) {
  router.add('GET', '/auth/login', loginStart, { auth: 'none', body: 'none' });
  router.add('POST', '/auth/jssdk', exchangeCode, { auth: 'none' });
  router.add('GET', '/auth/jssdk-config', jssdkConfig, { body: 'none' });
  router.add('POST', '/nodes/:id/im-card', sendCard);
  const control = (method, path, handler, options = {}) => router.add(method, `//__fake${path}`, handler, { auth: 'none', ...options });
  control('GET', '/im/cards', (ctx) => ({ list: ctx.state.imCards }), { body: 'none' });
  control('GET', '/im/configs', (ctx) => ({ list: ctx.state.imConfigs }), { body: 'none' });
  control('POST', '/im/fail', failRecipients);
  control('POST', '/im/codes', issueCode);
  control('GET', '/im/logins', (ctx) => ({ list: ctx.state.imLogins }), { body: 'none' });
}

// The start of an IM sign-in: the platform's authorisation address for this page. The page asks
// for it as JSON; anything else is sent there with a redirect, as the service does.
function loginStart(ctx) {
  const redirect = (ctx.query.get('redirect') ?? '').trim();
  if (!/^https?:\/\//i.test(redirect)) throw fault(10401, 'redirect 不正确');
  const tenant = ctx.query.get('tenant_code') || ctx.req.headers['x-tenant-code'] || '';
  const url = new URL(IM_AUTHORIZE_URL);
  url.searchParams.set('client_id', IM_APP_KEY);
  url.searchParams.set('redirect_uri', `${ctx.state.publicOrigin}/harbex/api/v1/auth/callback`);
  url.searchParams.set('scope', IM_SCOPE);
  url.searchParams.set('state', redirect);
  ctx.state.imLogins.push({ kind: 'start', redirect, tenant_code: tenant, at: ctx.state.iso() });
  if (ctx.query.get('format') === 'json') return { authorize_url: url.href };
  ctx.res.writeHead(302, { location: url.href, 'content-length': 0 });
  ctx.res.end();
  return undefined;
}

// What the IM client hands the page for the account signed in to it: a code for one exchange,
// valid five minutes. `external_user_id` makes the account an IM user (default "im:{id}").
function issueCode(ctx) {
  const email = String(ctx.body.email ?? '').trim().toLowerCase();
  const user = ctx.state.userByEmail(email);
  if (!user) throw fault(10404, `no user ${email}`);
  const external = ctx.body.external_user_id === undefined ? `im:${user.id}` : String(ctx.body.external_user_id);
  if (!external.trim()) throw fault(10401, 'external_user_id 不能为空');
  user.external_user_id = external;
  const code = `imc_${randomBytes(12).toString('hex')}`;
  ctx.state.imCodes.set(code, { userId: user.id, expiresAt: ctx.state.now() + AUTH_CODE_TTL_MS, used: false });
  return { code, external_user_id: external, expires_in: AUTH_CODE_TTL_MS / 1000 };
}

// The code exchange: a known, unused and unexpired code signs its account in (session cookies set).
function exchangeCode(ctx) {
  const code = typeof ctx.body.auth_code === 'string' ? ctx.body.auth_code.trim() : '';
  if (!code) throw fault(10401, 'auth_code 不能为空');
  const entry = ctx.state.imCodes.get(code);
  const user = entry && ctx.state.users.get(entry.userId);
  const usable = entry && !entry.used && entry.expiresAt > ctx.state.now() && user && !user.disabled;
  ctx.state.imLogins.push({ kind: 'exchange', ok: !!usable, tenant_code: ctx.body.tenant_code ?? '', at: ctx.state.iso() });
  if (!usable) throw fault(10001, '授权码无效或已过期');
  entry.used = true;
  return startSession(ctx, user);
}

function jssdkConfig(ctx) {
  const url = (ctx.query.get('url') ?? '').trim();
  if (!/^https?:\/\//i.test(url)) throw fault(10401, 'url 不正确');
  const jsApiList = (ctx.query.get('jsApiList') ?? '')
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);
  const timestamp = Math.floor(ctx.state.now() / 1000);
  const nonceStr = randomBytes(8).toString('hex');
  const signature = createHmac('sha256', ctx.state.signingKey).update(`${url}\n${timestamp}\n${nonceStr}`).digest('hex');
  ctx.state.imConfigs.push({ user_id: ctx.user.id, url, jsApiList, timestamp, at: ctx.state.iso() });
  return { appKey: IM_APP_KEY, timestamp, nonceStr, signature, url, jsApiList, expires_at: ctx.state.now() + CONFIG_TTL_MS };
}

const idList = (value, key) => {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.some((id) => typeof id !== 'string' || !/^[0-9]+$/.test(id))) throw fault(10401, `${key} 必须是数字 id 的列表`);
  return value;
};

// Only files travel as cards, and only to at most 20 users and 20 groups. A recipient the test
// marked as failing does not get the card, which is still a success for the others.
function sendCard(ctx) {
  const node = visibleNode(ctx.state, ctx.user, ctx.params.id);
  if (node.node_type === FOLDER) throw fault(10401, '文件夹不能发送到会话');
  const users = idList(ctx.body.users, 'users');
  const groups = idList(ctx.body.groups, 'groups');
  if (users.length + groups.length === 0) throw fault(10401, '没有接收人');
  if (users.length > 20 || groups.length > 20) throw fault(10401, '接收人太多');
  const failed = [...users, ...groups].filter((id) => ctx.state.imFailIds.has(id));
  const delivered = { users: users.filter((id) => !failed.includes(id)), groups: groups.filter((id) => !failed.includes(id)) };
  ctx.state.imCards.push({ node_id: node.id, name: node.name, sender_id: ctx.user.id, ...delivered, failed, at: ctx.state.iso() });
  return { sent: delivered.users.length + delivered.groups.length, failed };
}

function failRecipients(ctx) {
  const ids = ctx.body.ids;
  if (!Array.isArray(ids)) throw fault(10401, 'ids is required');
  ctx.state.imFailIds = new Set(ids.map(String));
  return { ids: [...ctx.state.imFailIds] };
}
