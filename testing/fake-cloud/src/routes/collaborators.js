// Collaborators of one node (people added by hand with a permission) and the collaboration list:
// the nodes a user shares with others or that others share with them. Managing needs the node's
// manage right; sending a person again overwrites their permission, so a lowered right really
// loses its bits.

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { audienceOf, isTrashed, nodeView, visibleNode } from '../drive.js';
import { collabAncestor, collaboratorRows, grantsOf } from '../collab.js';

const VIEW = 1;
const MANAGE = 16;

export function register(router) {
  router.add('GET', '/nodes/:id/collaborators', list);
  router.add('POST', '/nodes/:id/collaborators', add);
  router.add('DELETE', '/nodes/:id/collaborators/:uid', remove, { body: 'none' });
  router.add('GET', '/collab', collabList);
}

function nodeOf(ctx, perm = VIEW) {
  if (ctx.params.id === '0') throw fault(10404);
  return visibleNode(ctx.state, ctx.user, ctx.params.id, { perm });
}

function listData(state, node) {
  const from = collabAncestor(state, node);
  return {
    list: collaboratorRows(state, node),
    inherited: from ? collaboratorRows(state, from) : [],
    inherited_from: from ? { id: from.id, name: from.name } : null,
  };
}

function list(ctx) {
  return listData(ctx.state, nodeOf(ctx));
}

function permOfBody(raw) {
  if (!Number.isInteger(raw) || raw < 1 || raw > 31 || (raw & VIEW) === 0) throw fault(10401, 'perm 须是含查看位的 1 到 31');
  return raw;
}

// The owner, the space's members and the people concerned hear that the node's rights changed.
function aclEvent(state, node, userIds) {
  state.emit([...new Set([...audienceOf(state, node), ...grantsOf(node).map(([id]) => id), ...userIds])], 'node.acl_changed', {
    node_id: node.id,
    parent_id: node.parent_id ?? null,
    node_type: node.node_type,
    name: node.name,
  });
}

function add(ctx) {
  const { state, user, body } = ctx;
  const node = nodeOf(ctx, MANAGE);
  if (!Array.isArray(body.user_ids) || body.user_ids.length === 0) throw fault(10401, 'user_ids 不能为空');
  const perm = permOfBody(body.perm);
  const people = [...new Set(body.user_ids.map(String))].map((id) => {
    const person = state.users.get(id);
    if (!person || person.disabled || person.tenant_id !== user.tenant_id) throw fault(10401, '找不到可添加的协作者');
    if (person.id === node.owner_id || person.id === user.id) throw fault(10401, '不能把自己或所有者添加为协作者');
    return person;
  });
  const now = state.iso();
  node.grants = { ...node.grants };
  node.grantedAt = { ...node.grantedAt };
  for (const person of people) {
    if (!(node.grants[person.id] > 0)) node.grantedAt[person.id] = now;
    node.grants[person.id] = perm;
  }
  aclEvent(state, node, people.map((p) => p.id));
  return listData(state, node);
}

function remove(ctx) {
  const { state, params } = ctx;
  const node = nodeOf(ctx, MANAGE);
  if (!(node.grants?.[params.uid] > 0)) throw fault(10404, '该成员不是协作者');
  node.grants = { ...node.grants };
  delete node.grants[params.uid];
  aclEvent(state, node, [params.uid]);
  return null;
}

// Nodes with hand-added collaborators that the user owns or was given (not those only inside
// such a folder), newest first.
function collabList(ctx) {
  const { state, user, query } = ctx;
  const limit = intParam(query, 'limit', 50, { min: 1, max: 500 });
  const hits = [...state.nodes.values()].filter((node) => {
    const grants = grantsOf(node);
    if (grants.length === 0 || isTrashed(state, node)) return false;
    return node.owner_id === user.id || grants.some(([id]) => id === user.id);
  });
  hits.sort((a, b) => (a.mtime < b.mtime ? 1 : a.mtime > b.mtime ? -1 : a.id < b.id ? 1 : -1));
  return { list: hits.slice(0, limit).map((node) => nodeView(state, user, node)), total: hits.length, has_more: hits.length > limit };
}
