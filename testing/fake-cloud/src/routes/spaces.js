// Team spaces: the spaces a user belongs to, their members and roles. A space's files live under
// its root folder node and are listed through the node routes.

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { FILE, descendants, nodeEvent, page } from '../drive.js';
import { createSpace } from '../seed.js';
import { departmentMembers, departmentName, findDepartment } from '../org.js';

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
  router.add('GET', '/spaces/:id/dept-grants', (ctx) => ({ list: [...(memberOf(ctx).deptGrants?.values() ?? [])] }));
  router.add('POST', '/spaces/:id/dept-grants', addDeptGrant);
  router.add('DELETE', '/spaces/:id/dept-grants/:ext', removeDeptGrant, { body: 'none' });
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
  if (!space || space.dissolved_at || !space.members.has(ctx.user.id)) throw fault(10201);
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
  const spaces = [...state.spaces.values()].filter((space) => !space.dissolved_at && space.members.has(user.id));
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

// Dissolving frees nothing at once: the space's root goes to the dissolver's trash with all its
// files (still counted until the trash is emptied). The record stays behind, listed nowhere, so
// that the dissolver keeps the right to purge what is in his trash; everyone else loses it now.
function remove(ctx) {
  const { state, user } = ctx;
  const space = adminOf(ctx);
  const now = state.iso();
  const root = state.nodes.get(space.root_node_id);
  root.trashed_at = now;
  root.trashed_by = user.id;
  nodeEvent(state, 'node.deleted', root);
  state.emit([user.id], 'trash.changed', {});
  space.dissolved_at = now;
  space.members = new Map([[user.id, { role: 1, source: 'manual', joined_at: now }]]);
  space.deptGrants = new Map();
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
    dept_ext_id: member.source === 'dept' ? member.dept_ext_id : (state.users.get(userId)?.dept_ext_id ?? ''),
    dept_name: member.source === 'dept' ? (space.deptGrants?.get(member.dept_ext_id)?.dept_name ?? '') : (state.users.has(userId) && departmentName(state, state.users.get(userId))) || '',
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
  spaceEvent(state, space);
  return null;
}

// A space always keeps a manager: without one nobody could add members, change roles or dissolve it.
function keepsManager(space, userId, role) {
  if (role === 1) return;
  const managers = [...space.members].filter(([, m]) => m.role === 1);
  if (managers.length > 0 && managers.every(([id]) => id === userId)) throw fault(10401, '空间至少要有一位管理员');
}

function setRole(ctx) {
  const space = adminOf(ctx);
  const member = space.members.get(ctx.params.uid);
  if (!member) throw fault(10404);
  const role = roleOf(ctx.body.role);
  keepsManager(space, ctx.params.uid, role);
  member.role = role;
  return null;
}

function removeMember(ctx) {
  const space = adminOf(ctx);
  const member = space.members.get(ctx.params.uid);
  if (!member) throw fault(10404);
  // A department member leaves with the department or the grant, never by hand.
  if (member.source === 'dept') throw fault(10401, '部门继承的成员不能单独移除，请撤销部门授权');
  keepsManager(space, ctx.params.uid, null);
  space.members.delete(ctx.params.uid);
  spaceEvent(ctx.state, space, [ctx.params.uid]);
  return null;
}

// Members tell the client to re-read its spaces; people who just lost the space hear it too.
function spaceEvent(state, space, extra = []) {
  state.emit([...new Set([...space.members.keys(), ...extra])], 'node.acl_changed', { node_id: space.root_node_id, space_id: space.id });
}

// Department members follow the grants: everyone in a granted department (or below it) who is
// not a hand-added member holds the grant's role; whoever no grant covers any more leaves. A
// role changed by hand is kept while the person stays covered.
function syncDeptMembers(state, space, tenantId) {
  const covered = new Map();
  for (const grant of space.deptGrants?.values() ?? []) {
    for (const user of departmentMembers(state, tenantId, grant.dept_ext_id)) if (!covered.has(user.id)) covered.set(user.id, grant);
  }
  const before = new Set(space.members.keys());
  for (const [userId, member] of [...space.members]) {
    if (member.source === 'dept' && !covered.has(userId)) space.members.delete(userId);
  }
  for (const [userId, grant] of covered) {
    if (!space.members.has(userId)) space.members.set(userId, { role: grant.role, source: 'dept', dept_ext_id: grant.dept_ext_id, joined_at: state.iso() });
  }
  return [...before].filter((id) => !space.members.has(id));
}

function addDeptGrant(ctx) {
  const { state, user, body } = ctx;
  const space = adminOf(ctx);
  const extId = typeof body.dept_ext_id === 'string' ? body.dept_ext_id.trim() : '';
  if (extId === '') throw fault(10401, 'dept_ext_id 不能为空');
  const role = roleOf(body.role ?? 2);
  const given = typeof body.dept_name === 'string' ? body.dept_name.trim() : '';
  const name = given || findDepartment(state, user.tenant_id, extId)?.name || '';
  if (!space.deptGrants) space.deptGrants = new Map();
  const grant = { dept_ext_id: extId, dept_name: name, role, created_at: space.deptGrants.get(extId)?.created_at ?? state.iso() };
  space.deptGrants.set(extId, grant);
  for (const member of space.members.values()) if (member.source === 'dept' && member.dept_ext_id === extId) member.role = role;
  syncDeptMembers(state, space, user.tenant_id);
  spaceEvent(state, space);
  return grant;
}

function removeDeptGrant(ctx) {
  const { state, user, params } = ctx;
  const space = adminOf(ctx);
  if (!space.deptGrants?.delete(params.ext)) throw fault(10404, '没有这个部门授权');
  const gone = syncDeptMembers(state, space, user.tenant_id);
  spaceEvent(state, space, gone);
  return null;
}
