// Team spaces: the spaces a user belongs to, their members and roles. A space's files live under
// its root folder node and are listed through the node routes.

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { FILE, descendants, nodeEvent, page, purgeNode } from '../drive.js';
import { createSpace } from '../seed.js';
import { departmentName } from '../org.js';

const ROLES = new Set([1, 2, 3]);

export function register(router) {
  router.add('GET', '/spaces', list);
  router.add('POST', '/spaces', create);
  router.add('GET', '/spaces/:id', (ctx) => spaceView(ctx.state, ctx.user, memberOf(ctx)));
  router.add('PATCH', '/spaces/:id', update);
  router.add('DELETE', '/spaces/:id', remove, { body: 'none' });
  router.add('GET', '/spaces/:id/members', members);
  router.add('POST', '/spaces/:id/members', addMembers);
  router.add('PATCH', '/spaces/:id/members/:uid', setRole);
  router.add('DELETE', '/spaces/:id/members/:uid', removeMember, { body: 'none' });
  router.add('GET', '/spaces/:id/dept-grants', (ctx) => (memberOf(ctx), { list: [] }));
}

function spaceView(state, user, space) {
  const root = state.nodes.get(space.root_node_id);
  const used = descendants(state, root).reduce((sum, node) => sum + (node.node_type === FILE ? node.size : 0), 0);
  return {
    id: space.id,
    name: space.name,
    root_node_id: space.root_node_id,
    member_count: space.members.size,
    my_role: space.members.get(user.id)?.role ?? null,
    visibility: space.visibility,
    quota: { used, limit: space.quota_limit },
    created_at: space.created_at,
  };
}

function memberOf(ctx) {
  const space = ctx.state.spaces.get(ctx.params.id);
  if (!space || !space.members.has(ctx.user.id)) throw fault(10201);
  return space;
}

function adminOf(ctx) {
  const space = memberOf(ctx);
  if (space.members.get(ctx.user.id).role !== 1 && ctx.user.role !== 2) throw fault(10002);
  return space;
}

function list(ctx) {
  const { state, user, query } = ctx;
  if (!user.has_org) return { list: [], total: 0, has_more: false };
  const spaces = [...state.spaces.values()].filter((space) => space.members.has(user.id));
  const result = page(spaces, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
  return { ...result, list: result.list.map((space) => spaceView(state, user, space)) };
}

function spaceName(raw) {
  const name = typeof raw === 'string' ? raw.trim() : '';
  if (name === '' || [...name].length > 64) throw fault(10401, '空间名称须是 1 到 64 个字');
  return name;
}

function create(ctx) {
  const { state, user, body } = ctx;
  if (!user.has_org) throw fault(11515);
  const quota = body.quota_limit ?? 0;
  if (!Number.isSafeInteger(quota) || quota < 0) throw fault(10401, 'quota_limit 须是非负整数');
  const space = createSpace(state, { name: spaceName(body.name), owner: user, quota_limit: quota });
  return spaceView(state, user, space);
}

function update(ctx) {
  const space = adminOf(ctx);
  if (ctx.body.name !== undefined) {
    space.name = spaceName(ctx.body.name);
    const root = ctx.state.nodes.get(space.root_node_id);
    root.name = space.name;
    nodeEvent(ctx.state, 'node.updated', root);
  }
  if (ctx.body.quota_limit !== undefined) {
    if (!Number.isSafeInteger(ctx.body.quota_limit) || ctx.body.quota_limit < 0) throw fault(10401, 'quota_limit 须是非负整数');
    space.quota_limit = ctx.body.quota_limit;
  }
  return spaceView(ctx.state, ctx.user, space);
}

function remove(ctx) {
  const space = adminOf(ctx);
  purgeNode(ctx.state, ctx.state.nodes.get(space.root_node_id));
  ctx.state.spaces.delete(space.id);
  return null;
}

function members(ctx) {
  const { state, query } = ctx;
  const space = memberOf(ctx);
  const rows = [...space.members.entries()].map(([userId, member]) => ({
    user_id: userId,
    name: state.users.get(userId)?.name ?? '',
    role: member.role,
    source: member.source,
    dept_ext_id: state.users.get(userId)?.dept_ext_id ?? '',
    dept_name: (state.users.has(userId) && departmentName(state, state.users.get(userId))) || '',
    joined_at: member.joined_at,
  }));
  return page(rows, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 50, { min: 1, max: 200 }));
}

function roleOf(raw) {
  if (!ROLES.has(raw)) throw fault(10401, 'role 须是 1、2 或 3');
  return raw;
}

function addMembers(ctx) {
  const { state, body } = ctx;
  const space = adminOf(ctx);
  if (!Array.isArray(body.user_ids) || body.user_ids.length === 0) throw fault(10401, 'user_ids 不能为空');
  const role = roleOf(body.role ?? 2);
  const users = body.user_ids.map((id) => {
    const user = state.users.get(String(id));
    if (!user || !user.has_org) throw fault(10401, '找不到可添加的成员');
    if (space.members.has(user.id)) throw fault(10202);
    return user;
  });
  for (const user of users) space.members.set(user.id, { role, source: 'manual', joined_at: state.iso() });
  return null;
}

function setRole(ctx) {
  const space = adminOf(ctx);
  const member = space.members.get(ctx.params.uid);
  if (!member) throw fault(10404);
  member.role = roleOf(ctx.body.role);
  return null;
}

function removeMember(ctx) {
  const space = adminOf(ctx);
  if (!space.members.delete(ctx.params.uid)) throw fault(10404);
  return null;
}
