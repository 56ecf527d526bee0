// The node tree: who sees what, listings, names, and the changes every area shares (create,
// move, trash, restore, purge). A user's personal root is the virtual folder "0"; a team space's
// root is a real folder node whose `space_id` names the space.

import { fault } from './errors.js';
import { collabFacts, nearestGrant } from './collab.js';

export const FOLDER = 1;
export const FILE = 2;
export const PERM_ALL = 31;
const ROLE_PERM = { 1: 31, 2: 15, 3: 5 };

const CATEGORY = {
  doc: ['doc', 'docx', 'txt', 'md', 'rtf', 'odt', 'wps'],
  xls: ['xls', 'xlsx', 'csv', 'ods', 'et'],
  ppt: ['ppt', 'pptx', 'odp', 'key', 'dps'],
  pdf: ['pdf'],
  img: ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp', 'svg', 'heic'],
  video: ['mp4', 'mov', 'avi', 'mkv', 'webm'],
  audio: ['mp3', 'wav', 'flac', 'aac', 'm4a', 'ogg'],
  zip: ['zip', 'rar', '7z', 'tar', 'gz', 'tgz', 'bz2'],
};

export function extOf(name) {
  const at = name.lastIndexOf('.');
  return at > 0 ? name.slice(at + 1).toLowerCase() : '';
}

export function categoryOf(name) {
  const ext = extOf(name);
  for (const [category, exts] of Object.entries(CATEGORY)) if (exts.includes(ext)) return category;
  return 'other';
}

// Names are checked as the service stores them: trimmed, 1 to 255 bytes, no path separators or
// control characters, not "." or "..".
export function cleanName(raw) {
  if (typeof raw !== 'string') throw fault(10401, '名称不能为空');
  const name = raw.trim();
  if (name === '') throw fault(10401, '名称不能为空');
  if (Buffer.byteLength(name) > 255) throw fault(10401, '名称过长');
  // eslint-disable-next-line no-control-regex
  if (name === '.' || name === '..' || /[/\\\u0000-\u001f\u007f]/.test(name)) throw fault(10401, '名称含有不能使用的字符');
  return name;
}

export function parentKeyOf(node) {
  return node.parent_id === '0' ? `0:${node.owner_id}` : node.parent_id;
}

export function folderKey(folder) {
  return folder.id === '0' ? `0:${folder.owner_id}` : folder.id;
}

function indexAdd(state, node) {
  const key = parentKeyOf(node);
  let set = state.children.get(key);
  if (!set) {
    set = new Set();
    state.children.set(key, set);
  }
  set.add(node.id);
}

function indexRemove(state, node) {
  state.children.get(parentKeyOf(node))?.delete(node.id);
}

// Every child of a folder, trashed ones included.
export function rawChildren(state, key) {
  const ids = state.children.get(key);
  return ids ? [...ids].map((id) => state.nodes.get(id)) : [];
}

export function liveChildren(state, key) {
  return rawChildren(state, key).filter((node) => !node.trashed_at);
}

export function personalRoot(user) {
  return { id: '0', owner_id: user.id, space_id: null, node_type: FOLDER, name: '', virtual: true };
}

export function isTrashed(state, node) {
  for (let at = node; at; at = at.parent_id && at.parent_id !== '0' ? state.nodes.get(at.parent_id) : null) {
    if (at.trashed_at) return true;
  }
  return false;
}

// The viewer's permission bits on a node, or 0 when the node is not theirs to see.
export function permOf(state, user, node) {
  if (node.virtual) return node.owner_id === user.id ? PERM_ALL : 0;
  // A grant (a collaborator's permission) names the bits outright, also below a space's role,
  // and covers everything inside the granted folder.
  const granted = node.owner_id !== user.id ? nearestGrant(state, node, user.id) : null;
  if (granted) return granted.perm;
  if (node.space_id) {
    const space = state.spaces.get(node.space_id);
    const role = space?.members.get(user.id)?.role;
    return role ? ROLE_PERM[role] : 0;
  }
  return node.owner_id === user.id ? PERM_ALL : 0;
}

// A node the user may see and that is not in the trash; "0" is the personal root.
export function visibleNode(state, user, id, { folder = false, perm = 1 } = {}) {
  const node = String(id) === '0' ? personalRoot(user) : state.nodes.get(String(id));
  if (!node || (!node.virtual && isTrashed(state, node))) throw fault(10404);
  const have = permOf(state, user, node);
  if (!have) throw fault(10404);
  if ((have & perm) !== perm) throw fault(10002);
  if (folder && node.node_type !== FOLDER) throw fault(10404, '目标不是文件夹');
  return node;
}

export function liveChild(state, key, name) {
  return liveChildren(state, key).find((node) => node.name === name) ?? null;
}

// "a.txt" -> "a(1).txt", "a(2).txt", ... until the folder has no entry of that name.
export function freeName(state, key, name, type) {
  if (!liveChild(state, key, name)) return name;
  const ext = type === FILE ? extOf(name) : '';
  const base = ext ? name.slice(0, -(ext.length + 1)) : name;
  for (let n = 1; ; n += 1) {
    const candidate = ext ? `${base}(${n}).${ext}` : `${base}(${n})`;
    if (!liveChild(state, key, candidate)) return candidate;
  }
}

export function createNode(state, { parent, name, node_type, size = 0, md5 = '', creator }) {
  const now = state.iso();
  const node = {
    id: state.nextId(),
    parent_id: parent.id,
    owner_id: parent.owner_id,
    space_id: parent.space_id ?? null,
    name,
    node_type,
    size,
    md5,
    ctime: now,
    mtime: now,
    creator_id: creator.id,
    creator_name: creator.name,
    trashed_at: null,
    starredBy: new Set(),
    versions: [],
    current_ver: node_type === FILE ? 1 : 0,
  };
  state.nodes.set(node.id, node);
  indexAdd(state, node);
  return node;
}

export function descendants(state, node) {
  const out = [];
  const walk = (at) => {
    for (const child of rawChildren(state, at.id)) {
      out.push(child);
      walk(child);
    }
  };
  if (node.node_type === FOLDER) walk(node);
  return out;
}

export function isInside(state, node, folder) {
  for (let at = folder; at && !at.virtual; at = at.parent_id && at.parent_id !== '0' ? state.nodes.get(at.parent_id) : null) {
    if (at.id === node.id) return true;
  }
  return false;
}

export function moveNode(state, node, target, name = node.name) {
  indexRemove(state, node);
  node.parent_id = target.id;
  node.name = name;
  node.mtime = state.iso();
  for (const moved of [node, ...descendants(state, node)]) {
    moved.owner_id = target.owner_id;
    moved.space_id = target.space_id ?? null;
  }
  indexAdd(state, node);
}

export function purgeNode(state, node) {
  for (const gone of [...descendants(state, node), node]) {
    indexRemove(state, gone);
    state.nodes.delete(gone.id);
  }
}

// Users who should hear about a change below a folder: the owner, or the space's members.
export function audienceOf(state, node) {
  if (node.space_id) return [...(state.spaces.get(node.space_id)?.members.keys() ?? [])];
  return [node.owner_id];
}

export function nodeEvent(state, event, node, extra = {}) {
  state.emit(audienceOf(state, node), event, {
    node_id: node.id,
    parent_id: node.parent_id ?? null,
    node_type: node.node_type,
    name: node.name,
    ...extra,
  });
}

export function quotaUsed(state, user) {
  let used = 0;
  for (const node of state.nodes.values()) if (!node.space_id && node.owner_id === user.id && node.node_type === FILE) used += node.size;
  return used;
}

export function nodeView(state, user, node) {
  const view = {
    id: node.id,
    parent_id: node.parent_id,
    name: node.name,
    node_type: node.node_type,
    size: node.node_type === FILE ? node.size : 0,
    perm: permOf(state, user, node),
    starred: node.starredBy.has(user.id),
    followed: node.followedBy?.has(user.id) ?? false,
    shared: [...state.shares.values()].some((share) => share.node_id === node.id && share.status === 'active'),
    tags: [...(node.tagsBy?.get(user.id) ?? [])],
    ctime: node.ctime,
    mtime: node.mtime,
    space_id: node.space_id ?? null,
    owner_id: node.owner_id,
    creator_id: node.creator_id,
    creator_name: node.creator_name,
    storage_tier: 'standard',
    classification: 0,
    edit_mode: node.edit_mode ?? 'collab',
    content_status: 'clean',
    lock: null,
    ...collabFacts(state, user, node),
  };
  if (node.node_type === FILE) {
    view.category = categoryOf(node.name);
    view.ext = extOf(node.name);
    view.md5 = node.md5;
    view.version_count = node.versions.length + 1;
    view.current_ver = node.current_ver;
    view.comment_count = commentCount(state, node);
  }
  return view;
}

// The comments a thread shows: live ones whose top comment is live too.
function commentCount(state, node) {
  let count = 0;
  for (const c of state.comments.values()) {
    if (c.node_id === node.id && !c.deleted_at && !state.comments.get(c.thread_id)?.deleted_at) count += 1;
  }
  return count;
}

const SORTS = {
  name: (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0),
  size: (a, b) => a.size - b.size,
  mtime: (a, b) => (a.mtime < b.mtime ? -1 : a.mtime > b.mtime ? 1 : 0),
  type: (a, b) => (a.node_type === FOLDER ? '' : categoryOf(a.name)).localeCompare(b.node_type === FOLDER ? '' : categoryOf(b.name)),
};

// Sorted by the field alone (the page puts folders first itself), ties broken by id so that
// pages never overlap.
export function sortNodes(nodes, sort = 'name', order = 'asc') {
  const compare = SORTS[sort];
  if (!compare) throw fault(10401, '不支持的排序字段');
  if (order !== 'asc' && order !== 'desc') throw fault(10401, '不支持的排序方向');
  const sign = order === 'desc' ? -1 : 1;
  return [...nodes].sort((a, b) => sign * compare(a, b) || (a.id < b.id ? -1 : 1));
}

export function page(list, pageNo, pageSize) {
  const start = (pageNo - 1) * pageSize;
  return { list: list.slice(start, start + pageSize), total: list.length, has_more: start + pageSize < list.length };
}

export function ancestorsOf(state, node) {
  const chain = [];
  for (let at = node.parent_id && node.parent_id !== '0' ? state.nodes.get(node.parent_id) : null; at; ) {
    chain.unshift({ id: at.id, name: at.name });
    at = at.parent_id && at.parent_id !== '0' ? state.nodes.get(at.parent_id) : null;
  }
  return chain;
}
