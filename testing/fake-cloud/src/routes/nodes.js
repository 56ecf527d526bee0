// Files and folders: listings, folder creation, rename, move, copy, trash and restore, stars,
// batch operations, versions, search and the small per-user lists (starred, recent).

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import {
  FILE,
  FOLDER,
  ancestorsOf,
  categoryOf,
  cleanName,
  createNode,
  descendants,
  folderKey,
  freeName,
  isInside,
  isTrashed,
  liveChild,
  liveChildren,
  moveNode,
  nodeEvent,
  nodeView,
  page,
  parentKeyOf,
  permOf,
  purgeNode,
  quotaUsed,
  sortNodes,
  visibleNode,
} from '../drive.js';
import { finishTask, finishedTask, newTask, taskView } from './tasks.js';
import { collabFacts } from '../collab.js';

const EDIT = 8;
const MANAGE = 16;

export function register(router) {
  router.add('GET', '/nodes/:id/children', children);
  router.add('GET', '/nodes/:id', (ctx) => nodeView(ctx.state, ctx.user, visibleNode(ctx.state, ctx.user, realId(ctx.params.id))));
  router.add('GET', '/nodes/:id/ancestors', (ctx) => ({ list: ancestorsOf(ctx.state, visibleNode(ctx.state, ctx.user, realId(ctx.params.id))) }));
  router.add('POST', '/nodes', createFolder);
  router.add('POST', '/nodes/conflicts', conflicts);
  router.add('POST', '/nodes/batch', batch);
  router.add('POST', '/nodes/:id/rename', rename);
  router.add('POST', '/nodes/:id/move', move);
  router.add('POST', '/nodes/:id/copy', copy);
  router.add('DELETE', '/nodes/:id', trash, { body: 'none' });
  router.add('POST', '/nodes/:id/restore', restore);
  router.add('POST', '/nodes/:id/star', star);
  router.add('GET', '/nodes/:id/versions', versions);
  router.add('POST', '/nodes/:id/versions/:no/restore', restoreVersion);
  router.add('GET', '/starred', starred);
  router.add('GET', '/recent', recentList);
  router.add('DELETE', '/recent', (ctx) => (ctx.state.recent.delete(ctx.user.id), null), { body: 'none' });
  router.add('GET', '/trash', trashList);
  router.add('DELETE', '/trash/:id', purge, { body: 'none' });
  router.add('POST', '/trash/empty', emptyTrash);
  router.add('GET', '/search/files', searchFiles);
}

// The personal root is addressed as "0"; it is a folder to list but not a node to act on.
function realId(id) {
  if (id === '0') throw fault(10404);
  return id;
}

function need(state, user, node, bits) {
  if ((permOf(state, user, node) & bits) !== bits) throw fault(10002);
}

function notRoot(node, what) {
  if (node.virtual || node.parent_id === null) throw fault(10401, `不能${what}根目录`);
}

export function recordRecent(state, user, node) {
  const list = (state.recent.get(user.id) ?? []).filter((id) => id !== node.id);
  list.unshift(node.id);
  state.recent.set(user.id, list.slice(0, 100));
}

function children(ctx) {
  const { state, user, query } = ctx;
  const folder = visibleNode(state, user, ctx.params.id, { folder: true });
  const pageNo = intParam(query, 'page', 1, { min: 1 });
  const pageSize = intParam(query, 'page_size', 50, { min: 1, max: 200 });
  let list = liveChildren(state, folderKey(folder));
  const nodeType = query.get('node_type');
  if (nodeType) list = list.filter((node) => String(node.node_type) === nodeType);
  const category = query.get('category');
  if (category) list = list.filter((node) => node.node_type === FILE && categoryOf(node.name) === category);
  const sorted = sortNodes(list, query.get('sort') || 'name', query.get('order') || 'asc');
  const result = page(sorted, pageNo, pageSize);
  const data = { ...result, list: result.list.map((node) => nodeView(state, user, node)) };
  if (!folder.virtual) data.folder = { perm: permOf(state, user, folder), ...collabFacts(state, user, folder) };
  return data;
}

function createFolder(ctx) {
  const { state, user, body } = ctx;
  const parent = visibleNode(state, user, String(body.parent_id ?? ''), { folder: true });
  need(state, user, parent, EDIT);
  const name = cleanName(body.name);
  if (liveChild(state, folderKey(parent), name)) throw fault(10510);
  const node = createNode(state, { parent, name, node_type: FOLDER, creator: user });
  nodeEvent(state, 'node.created', node);
  return nodeView(state, user, node);
}

function conflicts(ctx) {
  const { state, user, body } = ctx;
  const parent = visibleNode(state, user, String(body.parent_id ?? ''), { folder: true });
  if (!Array.isArray(body.names)) throw fault(10401, 'names 须是列表');
  const wanted = new Set(body.names.filter((name) => typeof name === 'string').map((name) => name.trim()));
  const hits = liveChildren(state, folderKey(parent)).filter((node) => wanted.has(node.name));
  return { list: hits.map((node) => ({ id: node.id, name: node.name, node_type: node.node_type, size: node.size, mtime: node.mtime })) };
}

function rename(ctx) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, ctx.params.id);
  notRoot(node, '重命名');
  need(state, user, node, EDIT);
  const name = cleanName(ctx.body.name);
  if (name !== node.name) {
    if (liveChild(state, parentKeyOf(node), name)) throw fault(10510);
    node.name = name;
    node.mtime = state.iso();
    nodeEvent(state, 'node.updated', node);
  }
  return nodeView(state, user, node);
}

// Checks a move of `node` into `target` and answers the name it will have there.
function checkMove(state, user, node, target) {
  notRoot(node, '移动');
  need(state, user, node, EDIT);
  need(state, user, target, EDIT);
  if (!target.virtual && isInside(state, node, target)) throw fault(10511);
  const existing = liveChild(state, folderKey(target), node.name);
  if (existing && existing.id !== node.id) throw fault(10510);
}

function doMove(state, node, target) {
  const oldParent = node.parent_id;
  if (oldParent === target.id && !target.virtual) return;
  if (target.virtual && oldParent === '0' && node.owner_id === target.owner_id) return;
  const before = { ...node };
  moveNode(state, node, target);
  nodeEvent(state, 'node.updated', before, { old_parent: oldParent, new_parent: target.id });
  nodeEvent(state, 'node.updated', node, { old_parent: oldParent, new_parent: target.id });
}

function move(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id));
  const target = visibleNode(state, user, String(body.target_parent_id ?? ''), { folder: true });
  checkMove(state, user, node, target);
  doMove(state, node, target);
  return nodeView(state, user, node);
}

function bytesBelow(state, node) {
  if (node.node_type === FILE) return node.size;
  return descendants(state, node).reduce((sum, child) => sum + (child.node_type === FILE && !child.trashed_at ? child.size : 0), 0);
}

function checkQuota(state, user, target, bytes) {
  if (target.space_id) return;
  const owner = state.users.get(target.owner_id) ?? user;
  if (owner.quota_status !== 0 || owner.quota_limit <= 0) throw fault(10101, '未分配存储空间，请联系管理员');
  if (quotaUsed(state, owner) + bytes > owner.quota_limit) throw fault(10101);
}

function copyInto(state, user, node, target, name, deep) {
  const made = createNode(state, { parent: target, name, node_type: node.node_type, size: node.size, md5: node.md5, creator: user });
  if (node.node_type === FOLDER && deep) {
    for (const child of liveChildren(state, node.id)) copyInto(state, user, child, made, child.name, deep);
  }
  return made;
}

function copyOne(state, user, node, target, name) {
  notRoot(node, '复制');
  need(state, user, target, EDIT);
  if (!target.virtual && isInside(state, node, target)) throw fault(10511);
  checkQuota(state, user, target, bytesBelow(state, node));
  return freeName(state, folderKey(target), name, node.node_type);
}

function copy(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id), { perm: 1 });
  const target = visibleNode(state, user, String(body.target_parent_id ?? ''), { folder: true });
  const name = copyOne(state, user, node, target, body.name === undefined ? node.name : cleanName(body.name));
  const made = copyInto(state, user, node, target, name, body.deep !== false);
  nodeEvent(state, 'node.created', made);
  return finishedTask(state, user, 'copy', 1);
}

function canTrash(state, user, node) {
  const perm = permOf(state, user, node);
  if (perm & MANAGE) return true;
  return Boolean(node.space_id) && node.creator_id === user.id && (perm & EDIT) === EDIT;
}

function trashNode(state, user, node) {
  node.trashed_at = state.iso();
  node.trashed_by = user.id;
  nodeEvent(state, 'node.deleted', node);
  state.emit([user.id], 'trash.changed', {});
}

function checkTrash(state, user, node) {
  notRoot(node, '删除');
  if (!canTrash(state, user, node)) throw fault(10002);
}

function trash(ctx) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, ctx.params.id);
  checkTrash(state, user, node);
  trashNode(state, user, node);
  return null;
}

function batch(ctx) {
  const { state, user, body } = ctx;
  const op = body.op;
  if (!['move', 'delete', 'copy'].includes(op)) throw fault(10401, 'op 须是 move、delete 或 copy');
  if (!Array.isArray(body.node_ids) || body.node_ids.length === 0) throw fault(10401, 'node_ids 不能为空');
  const nodes = body.node_ids.map((id) => visibleNode(state, user, realId(String(id))));
  // Every item is checked before any changes: all or none take effect.
  if (op === 'delete') {
    nodes.forEach((node) => checkTrash(state, user, node));
    nodes.forEach((node) => trashNode(state, user, node));
  } else {
    const target = visibleNode(state, user, String(body.target_parent_id ?? ''), { folder: true });
    const names = new Set();
    for (const node of nodes) {
      if (names.has(node.name)) throw fault(10510);
      names.add(node.name);
      if (op === 'move') checkMove(state, user, node, target);
      else copyOne(state, user, node, target, node.name);
    }
    for (const node of nodes) {
      if (op === 'move') doMove(state, node, target);
      else nodeEvent(state, 'node.created', copyInto(state, user, node, target, freeName(state, folderKey(target), node.name, node.node_type), true));
    }
  }
  return finishedTask(state, user, 'batch', nodes.length);
}

// A top-level trash item the user may act on.
function trashedTop(state, user, id) {
  const node = state.nodes.get(id);
  if (!node || !node.trashed_at || !permOf(state, user, node)) throw fault(10404);
  const parent = node.parent_id && node.parent_id !== '0' ? state.nodes.get(node.parent_id) : null;
  if (parent && isTrashed(state, parent)) throw fault(10404);
  return node;
}

function restore(ctx) {
  const { state, user } = ctx;
  const node = trashedTop(state, user, ctx.params.id);
  const key = parentKeyOf(node);
  if (liveChild(state, key, node.name)) node.name = freeName(state, key, node.name, node.node_type);
  node.trashed_at = null;
  nodeEvent(state, 'node.restored', node);
  state.emit([user.id], 'trash.changed', {});
  return null;
}

function purge(ctx) {
  const node = trashedTop(ctx.state, ctx.user, ctx.params.id);
  purgeNode(ctx.state, node);
  ctx.state.emit([ctx.user.id], 'trash.changed', {});
  return null;
}

function trashTops(state, user) {
  return [...state.nodes.values()].filter((node) => {
    if (!node.trashed_at || !permOf(state, user, node)) return false;
    const parent = node.parent_id && node.parent_id !== '0' ? state.nodes.get(node.parent_id) : null;
    return !parent || !isTrashed(state, parent);
  });
}

function trashList(ctx) {
  const { state, user, query } = ctx;
  const list = trashTops(state, user).sort((a, b) => (a.trashed_at < b.trashed_at ? 1 : -1));
  const result = page(list, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 50, { min: 1, max: 200 }));
  return { ...result, list: result.list.map((node) => ({ ...nodeView(state, user, node), deleted_at: node.trashed_at })) };
}

// Emptying is a task. It finishes at once unless the configuration makes it take a while
// (`trashEmptyMs`) or fail (`trashEmptyFails`, which purges nothing).
function emptyTrash(ctx) {
  const { state, user } = ctx;
  const tops = trashTops(state, user);
  const purgeAll = () => {
    tops.forEach((node) => purgeNode(state, node));
    state.emit([user.id], 'trash.changed', {});
  };
  ctx.status = 202;
  const { trashEmptyMs, trashEmptyFails } = state.config;
  if (!trashEmptyMs && !trashEmptyFails) {
    purgeAll();
    return finishedTask(state, user, 'trash_empty', tops.length);
  }
  const task = newTask(state, user, 'trash_empty', tops.length, { status: 'in_progress' });
  const end = () => {
    if (state.tasks.get(task.task_id) !== task) return;
    if (trashEmptyFails) {
      task.error_message = '清空回收站失败，请稍后重试';
      finishTask(state, task, 'failed');
      return;
    }
    purgeAll();
    finishTask(state, task);
  };
  if (trashEmptyMs) setTimeout(end, trashEmptyMs).unref?.();
  else end();
  return taskView(task);
}

function star(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id));
  if (typeof body.starred !== 'boolean') throw fault(10401, 'starred 须是布尔值');
  if (body.starred) node.starredBy.add(user.id);
  else node.starredBy.delete(user.id);
  return null;
}

function liveVisible(state, user) {
  return [...state.nodes.values()].filter((node) => node.parent_id !== null && permOf(state, user, node) && !isTrashed(state, node));
}

function starred(ctx) {
  const { state, user, query } = ctx;
  const limit = intParam(query, 'limit', 50, { min: 1, max: 200 });
  const list = liveVisible(state, user).filter((node) => node.starredBy.has(user.id));
  return { list: list.slice(0, limit).map((node) => nodeView(state, user, node)), total: list.length, has_more: list.length > limit };
}

function recentList(ctx) {
  const { state, user, query } = ctx;
  const limit = intParam(query, 'limit', 50, { min: 1, max: 200 });
  const list = (state.recent.get(user.id) ?? [])
    .map((id) => state.nodes.get(id))
    .filter((node) => node && permOf(state, user, node) && !isTrashed(state, node));
  return { list: list.slice(0, limit).map((node) => nodeView(state, user, node)), total: list.length, has_more: list.length > limit };
}

function versions(ctx) {
  const { state, user, query } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id));
  const list = [...node.versions].reverse();
  return page(list, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
}

// Writes an archived version's content as the new current version, archiving the current one.
function restoreVersion(ctx) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id));
  need(state, user, node, EDIT);
  const old = node.versions.find((version) => String(version.no) === ctx.params.no);
  if (!old) throw fault(10404);
  archiveCurrent(state, node);
  node.size = old.size;
  node.md5 = old.md5;
  node.mtime = state.iso();
  node.current_ver = node.versions.length + 1;
  nodeEvent(state, 'node.updated', node);
  return nodeView(state, user, node);
}

export function archiveCurrent(state, node) {
  node.versions.push({ no: node.current_ver, size: node.size, md5: node.md5, mtime: node.mtime, creator_id: node.creator_id, creator_name: node.creator_name });
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function highlight(name, q) {
  const lower = name.toLowerCase();
  const needle = q.toLowerCase();
  let out = '';
  let at = 0;
  for (let hit = lower.indexOf(needle); hit >= 0; hit = lower.indexOf(needle, at)) {
    out += `${escapeHtml(name.slice(at, hit))}<em>${escapeHtml(name.slice(hit, hit + needle.length))}</em>`;
    at = hit + needle.length;
  }
  return out + escapeHtml(name.slice(at));
}

function searchFiles(ctx) {
  const { state, user, query } = ctx;
  const q = (query.get('q') ?? '').trim();
  if (q === '' || [...q].length > 128) throw fault(10401, '搜索词须是 1 到 128 个字');
  const scope = query.get('scope') || 'all';
  if (!['my', 'shared', 'all'].includes(scope)) throw fault(10401, '不支持的搜索范围');
  const type = query.get('type');
  const needle = q.toLowerCase();
  let hits = scope === 'shared' ? [] : liveVisible(state, user).filter((node) => node.name.toLowerCase().includes(needle));
  if (scope === 'my') hits = hits.filter((node) => !node.space_id);
  if (type) hits = hits.filter((node) => node.node_type === FILE && categoryOf(node.name) === type);
  const sort = query.get('sort') || 'relevance';
  const orders = {
    relevance: (a, b) => a.name.toLowerCase().indexOf(needle) - b.name.toLowerCase().indexOf(needle) || a.name.length - b.name.length,
    mtime: (a, b) => (a.mtime < b.mtime ? 1 : a.mtime > b.mtime ? -1 : 0),
    size: (a, b) => b.size - a.size,
    name: (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0),
  };
  if (!orders[sort]) throw fault(10401, '不支持的排序字段');
  hits.sort((a, b) => orders[sort](a, b) || (a.id < b.id ? -1 : 1));
  const result = page(hits, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
  return { ...result, list: result.list.map((node) => ({ ...nodeView(state, user, node), highlight: highlight(node.name, q), score: null })) };
}
