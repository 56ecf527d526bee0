// The IM client's side of the service: the signature a page needs before the IM client opens its
// chat chooser, and file cards sent to chats. The fake signs with its own key; the IM host's
// stand-in in the tests accepts any configuration the page forwards. Cards sent are kept for the
// tests to read, and chosen recipient ids can be made to fail.

import { createHmac, randomBytes } from 'node:crypto';
import { fault } from '../errors.js';
import { FOLDER, visibleNode } from '../drive.js';

export const IM_APP_KEY = 'harbex-fake-im';
const CONFIG_TTL_MS = 2 * 60 * 60 * 1000;

export function register(router) {
  router.add('GET', '/auth/jssdk-config', jssdkConfig, { body: 'none' });
  router.add('POST', '/nodes/:id/im-card', sendCard);
  const control = (method, path, handler, options = {}) => router.add(method, `//__fake${path}`, handler, { auth: 'none', ...options });
  control('GET', '/im/cards', (ctx) => ({ list: ctx.state.imCards }), { body: 'none' });
  control('GET', '/im/configs', (ctx) => ({ list: ctx.state.imConfigs }), { body: 'none' });
  control('POST', '/im/fail', failRecipients);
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
