// Shares: the owner's links, the recipients' inbox, and the anonymous share page calls under
// /s/{token} (password check with a share ticket, browsing below the shared folder, download and
// saving into the visitor's own drive).

import { randomBytes } from 'node:crypto';
import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { FILE, FOLDER, categoryOf, createNode, extOf, folderKey, freeName, isInside, isTrashed, liveChildren, nodeEvent, nodeView, page, permOf, sortNodes, visibleNode } from '../drive.js';
import { departmentMembers, departmentName, findDepartment, orgMembers } from '../org.js';
import { addNotification } from './me.js';
import { storageUrl } from './download.js';

const MANAGE = 16;
const DOWNLOAD = 4;
const TICKET_TTL_MS = 2 * 60 * 60 * 1000;
const BASE32 = 'abcdefghijklmnopqrstuvwxyz234567';

// Link tokens are lower-case base32 (the alphabet clients look for in links): 128 random bits
// give 26 characters.
export function shareToken(bytes = randomBytes(16)) {
  let out = '';
  let buffer = 0;
  let bits = 0;
  for (const byte of bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += BASE32[(buffer >>> (bits - 5)) & 31];
      bits -= 5;
    }
    buffer &= (1 << bits) - 1;
  }
  return bits > 0 ? out + BASE32[(buffer << (5 - bits)) & 31] : out;
}

export function register(router) {
  router.add('GET', '/shares/inbox', inbox);
  router.add('POST', '/shares/inbox/read', readAllInbox);
  router.add('POST', '/shares/inbox/:shareId/read', (ctx) => (inboxItem(ctx).read = true, null));
  router.add('DELETE', '/shares/inbox/:shareId', (ctx) => (inboxItem(ctx).dismissed = true, null), { body: 'none' });
  router.add('GET', '/shares', list);
  router.add('POST', '/shares', create);
  router.add('GET', '/shares/:id', (ctx) => shareView(ctx.state, visibleShare(ctx)));
  router.add('PATCH', '/shares/:id', update);
  router.add('DELETE', '/shares/:id', (ctx) => ((ownShare(ctx).removed = true), null), { body: 'none' });
  router.add('POST', '/shares/:id/revoke', revoke, { body: 'none' });
  router.add('POST', '/shares/:id/restore', restore, { body: 'none' });
  router.add('POST', '/shares/:id/renew', renew);
  router.add('GET', '/shares/:id/stats', (ctx) => ({ ...ownShare(ctx).stats, trend_7d: [], trend_30d: [] }));
  router.add('GET', '/shares/:id/access', accessLog);
  router.add('GET', '/s/:token', access, { auth: 'optional', body: 'none' });
  router.add('POST', '/s/:token/verify', verify, { auth: 'optional' });
  router.add('POST', '/s/:token/download', download, { auth: 'optional' });
  router.add('POST', '/s/:token/save', save);
}

function statusOf(state, share) {
  if (share.status === 'active' && share.expire_at && Date.parse(share.expire_at) <= state.now()) share.status = 'expired';
  return share.status;
}

function shareView(state, share) {
  const node = state.nodes.get(share.node_id);
  return {
    id: share.id,
    node_id: share.node_id,
    node_name: node?.name ?? '',
    node_type: node?.node_type ?? FILE,
    token: share.token,
    url: `${state.publicOrigin}/harbex/#/s/${share.token}`,
    perm: share.perm,
    status: statusOf(state, share),
    expire_at: share.expire_at,
    password_set: Boolean(share.password),
    max_access: share.max_access,
    access_count: share.access_count,
    allow_download: share.allow_download,
    internal_only: share.internal_only,
    watermark: share.watermark,
    remark: share.remark,
    creator_id: share.owner,
    created_at: share.created_at,
    revoked_at: share.revoked_at,
    targets: share.targets,
  };
}

function optionalTime(value, key) {
  if (value === undefined || value === null) return null;
  if (typeof value !== 'string' || Number.isNaN(Date.parse(value))) throw fault(10401, `${key} 须是时间`);
  return new Date(value).toISOString();
}

// Internal recipients are people of the owner's own range (an organisation's members, or personal
// users among themselves); departments and the whole tenant exist only inside an organisation.
function targetsOf(state, owner, raw) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) throw fault(10401, 'targets 须是列表');
  return raw.map((target) => {
    if (target?.kind === 'user') {
      const user = state.users.get(String(target.user_id ?? ''));
      if (!user || user.disabled || user.tenant_id !== owner.tenant_id || user.has_org !== owner.has_org) throw fault(10401, '找不到分享对象');
      return { kind: 'user', user_id: user.id, dept_ext_id: '', name: user.name };
    }
    if ((target?.kind === 'dept' || target?.kind === 'tenant') && !owner.has_org) throw fault(10401, '没有组织时只能分享给指定的人');
    if (target?.kind === 'dept') {
      const dept = findDepartment(state, owner.tenant_id, String(target.dept_ext_id ?? ''));
      if (!dept) throw fault(10401, '找不到分享的部门');
      return { kind: 'dept', user_id: '', dept_ext_id: dept.ext_id, name: dept.name };
    }
    if (target?.kind === 'tenant') return { kind: 'tenant', user_id: '', dept_ext_id: '', name: '全员' };
    throw fault(10401, '分享对象不正确');
  });
}

// Who an internal share reaches: no targets or a tenant target mean every member of the
// organisation; a department reaches its members and those of every department below it.
function recipientsOf(state, share, owner) {
  if (!share.internal_only) return [];
  const ids = new Set();
  const everyone = share.targets.length === 0 || share.targets.some((t) => t.kind === 'tenant');
  if (everyone && owner.has_org) for (const user of orgMembers(state, owner.tenant_id)) ids.add(user.id);
  for (const target of share.targets) {
    if (target.kind === 'user' && !state.users.get(target.user_id)?.disabled) ids.add(target.user_id);
    if (target.kind === 'dept') for (const user of departmentMembers(state, owner.tenant_id, target.dept_ext_id)) ids.add(user.id);
  }
  ids.delete(owner.id);
  return [...ids];
}

// Each recipient gets an inbox item, a notification and a realtime notice.
function deliver(state, share, owner) {
  const node = state.nodes.get(share.node_id);
  for (const userId of recipientsOf(state, share, owner)) {
    if (share.inbox.has(userId)) continue;
    share.inbox.set(userId, { read: false, dismissed: false, created_at: state.iso() });
    addNotification(state, userId, { type: 'share.inbox', title: `${owner.name} 分享了「${node.name}」`, content: share.remark || node.name, node_id: node.id, share_id: share.id });
    state.emit([userId], 'share.inbox', { share_id: share.id, node_id: node.id, sender: owner.name, count: 1 });
  }
}

function create(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, String(body.node_id ?? ''));
  if (node.virtual || node.parent_id === null) throw fault(10401, '不能分享根目录');
  if (!(permOf(state, user, node) & MANAGE)) throw fault(10002);
  const internal = body.internal_only === true;
  const emptyInternal = internal && (!Array.isArray(body.targets) || body.targets.length === 0);
  if (emptyInternal && !user.has_org) throw fault(10401, '请选择要分享的人');
  const perm = Number.isInteger(body.perm) ? body.perm : 5;
  if (typeof body.password === 'string' && body.password !== '' && !/^[A-Za-z0-9]{4,16}$/.test(body.password)) throw fault(10401, '提取码须是 4 到 16 位字母或数字');
  const share = {
    id: state.nextId(),
    owner: user.id,
    node_id: node.id,
    token: shareToken(),
    perm: internal ? perm & 31 : perm & 7,
    status: 'active',
    expire_at: optionalTime(body.expire_at, 'expire_at'),
    password: typeof body.password === 'string' && body.password !== '' ? body.password : null,
    max_access: Number.isInteger(body.max_access) && body.max_access > 0 ? body.max_access : null,
    access_count: 0,
    allow_download: body.allow_download !== false,
    internal_only: internal,
    watermark: body.watermark === true,
    remark: typeof body.remark === 'string' ? body.remark : '',
    created_at: state.iso(),
    revoked_at: null,
    targets: targetsOf(state, user, body.targets),
    inbox: new Map(),
    removed: false,
    stats: { views: 0, downloads: 0, saves: 0 },
    log: [],
  };
  state.shares.set(share.id, share);
  deliver(state, share, user);
  return shareView(state, share);
}

function ownShare(ctx) {
  const share = ctx.state.shares.get(ctx.params.id);
  if (!share || share.owner !== ctx.user.id) throw fault(10404);
  return share;
}

function visibleShare(ctx) {
  const share = ctx.state.shares.get(ctx.params.id);
  if (!share || (share.owner !== ctx.user.id && !share.inbox.has(ctx.user.id))) throw fault(10404);
  return share;
}

function list(ctx) {
  const { state, user, query } = ctx;
  let shares = [...state.shares.values()].filter((share) => share.owner === user.id && !share.removed);
  if (query.get('status')) shares = shares.filter((share) => statusOf(state, share) === query.get('status'));
  shares.sort((a, b) => (a.id < b.id ? 1 : -1));
  const result = page(shares, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
  return { ...result, list: result.list.map((share) => shareView(state, share)) };
}

function update(ctx) {
  const { state, user, body } = ctx;
  const share = ownShare(ctx);
  if ('expire_at' in body) share.expire_at = optionalTime(body.expire_at, 'expire_at');
  if (body.audience === 'public' || body.audience === 'internal') share.internal_only = body.audience === 'internal';
  if (Number.isInteger(body.perm)) share.perm = share.internal_only ? body.perm & 31 : body.perm & 7;
  if (typeof body.allow_download === 'boolean') share.allow_download = body.allow_download;
  if (typeof body.watermark === 'boolean') share.watermark = body.watermark;
  if (typeof body.remark === 'string') share.remark = body.remark;
  if ('targets' in body) share.targets = targetsOf(state, user, body.targets);
  deliver(state, share, user);
  return shareView(state, share);
}

function revoke(ctx) {
  const share = ownShare(ctx);
  share.status = 'revoked';
  share.revoked_at = ctx.state.iso();
  return null;
}

function restore(ctx) {
  const share = ownShare(ctx);
  if (statusOf(ctx.state, share) === 'expired' || (share.expire_at && Date.parse(share.expire_at) <= ctx.state.now())) throw fault(10601);
  share.status = 'active';
  share.revoked_at = null;
  return shareView(ctx.state, share);
}

function renew(ctx) {
  const share = ownShare(ctx);
  if (!('expire_at' in ctx.body)) throw fault(10401, '缺少 expire_at');
  share.expire_at = optionalTime(ctx.body.expire_at, 'expire_at');
  share.status = 'active';
  share.revoked_at = null;
  for (const item of share.inbox.values()) item.dismissed = false;
  return shareView(ctx.state, share);
}

function accessLog(ctx) {
  const share = ownShare(ctx);
  const list = [...share.log].reverse();
  return page(list, intParam(ctx.query, 'page', 1, { min: 1 }), intParam(ctx.query, 'page_size', 20, { min: 1, max: 200 }));
}

function inbox(ctx) {
  const { state, user, query } = ctx;
  const items = [];
  for (const share of state.shares.values()) {
    const item = share.inbox.get(user.id);
    if (!item || item.dismissed) continue;
    if (query.get('node_id') && share.node_id !== query.get('node_id')) continue;
    const node = state.nodes.get(share.node_id);
    const sender = state.users.get(share.owner);
    items.push({
      share_id: share.id,
      node_id: share.node_id,
      node_name: node?.name ?? '',
      sender_id: share.owner,
      sender_name: sender?.name ?? '',
      perm: share.perm,
      read: item.read,
      created_at: item.created_at,
      status: statusOf(state, share),
      expire_at: share.expire_at,
    });
  }
  items.sort((a, b) => (a.share_id < b.share_id ? 1 : -1));
  const result = page(items, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
  return { ...result, unread_count: items.filter((item) => !item.read).length };
}

function inboxItem(ctx) {
  const share = ctx.state.shares.get(ctx.params.shareId);
  const item = share?.inbox.get(ctx.user.id);
  if (!item) throw fault(10404);
  return item;
}

// Every item the user still sees in the inbox, revoked and expired ones included: they count in
// the inbox's unread number, so leaving them unread would keep the badge up for good.
function readAllInbox(ctx) {
  for (const share of ctx.state.shares.values()) {
    const item = share.inbox.get(ctx.user.id);
    if (item && !item.dismissed) item.read = true;
  }
  return null;
}

// ---- the anonymous share page ----

function liveShare(ctx) {
  const { state } = ctx;
  const share = [...state.shares.values()].find((s) => s.token === ctx.params.token);
  if (!share || statusOf(state, share) !== 'active') throw fault(10600);
  const node = state.nodes.get(share.node_id);
  if (!node || isTrashed(state, node)) throw fault(10600);
  if (share.internal_only) {
    const owner = state.users.get(share.owner);
    const viewer = ctx.user;
    if (!viewer || viewer.tenant_id !== owner.tenant_id) throw fault(10600, '请登录组织账号后访问这个分享');
    if (viewer.id !== owner.id && !recipientsOf(state, share, owner).includes(viewer.id)) throw fault(10600);
  }
  return { share, node };
}

function unlocked(ctx, share) {
  if (!share.password) return true;
  const ticket = ctx.state.shareTickets.get(ctx.req.headers['x-share-token'] ?? '');
  return Boolean(ticket && ticket.share_id === share.id && ticket.expiresAt > ctx.state.now());
}

// The node addressed below the share's root: the root itself when no id is given.
function sharedNode(ctx, share, root, id) {
  if (id === undefined || id === null || id === '' || String(id) === root.id) return root;
  const node = ctx.state.nodes.get(String(id));
  if (!node || isTrashed(ctx.state, node) || !isInside(ctx.state, root, node)) throw fault(10404);
  return node;
}

function logAccess(ctx, share, action) {
  share.stats[{ view: 'views', download: 'downloads', save: 'saves' }[action]] += 1;
  share.log.push({ action, at: ctx.state.iso(), visitor_name: ctx.user?.name ?? '', visitor_ip: ctx.req.socket.remoteAddress ?? '' });
}

function access(ctx) {
  const { state } = ctx;
  const { share, node: root } = liveShare(ctx);
  const owner = state.users.get(share.owner);
  const meta = {
    token: share.token,
    perm: share.perm,
    status: share.status,
    expire_at: share.expire_at,
    need_password: !unlocked(ctx, share),
    watermark: share.watermark,
    creator_name: owner?.name ?? '',
    creator_dept: (owner && departmentName(state, owner)) ?? undefined,
    created_at: share.created_at,
  };
  if (meta.need_password) return { share: meta, node: lockedNodeView(root, share), preview_url: null, children: [] };
  if (share.max_access && share.access_count >= share.max_access) throw fault(10600);
  share.access_count += 1;
  logAccess(ctx, share, 'view');
  const node = sharedNode(ctx, share, root, ctx.query.get('node_id'));
  const viewer = owner;
  const asShared = (n) => ({ ...nodeView(state, viewer, n), perm: share.perm });
  const children = node.node_type === FOLDER ? sortNodes(liveChildren(state, folderKey(node)), 'name', 'asc').map(asShared) : [];
  // Shown in the page, never offered as an attachment: the download address records downloads.
  const preview = node.node_type === FILE && share.perm & 1 ? storageUrl(state, node.md5, node.id, node.name, 'inline') : null;
  return { share: meta, node: asShared(node), preview_url: preview, children };
}

// What the lock stage may show before the password: the shared item's name and kind, never its
// contents.
function lockedNodeView(node, share) {
  const view = { id: node.id, name: node.name, node_type: node.node_type, size: node.node_type === FILE ? node.size : 0, perm: share.perm, mtime: node.mtime };
  if (node.node_type === FILE) Object.assign(view, { ext: extOf(node.name), category: categoryOf(node.name) });
  return view;
}

function verify(ctx) {
  const { share } = liveShare(ctx);
  if (!share.password || ctx.body.password !== share.password) throw fault(10600);
  const ticket = `st_${randomBytes(18).toString('base64url')}`;
  ctx.state.shareTickets.set(ticket, { share_id: share.id, expiresAt: ctx.state.now() + TICKET_TTL_MS });
  return { share_token: ticket, expires_in: TICKET_TTL_MS / 1000 };
}

function download(ctx) {
  const { share, node: root } = liveShare(ctx);
  if (!unlocked(ctx, share)) throw fault(10600);
  if (!share.allow_download || !(share.perm & DOWNLOAD)) throw fault(10002);
  const node = sharedNode(ctx, share, root, ctx.body.node_id);
  if (node.node_type !== FILE) throw fault(10404, '文件夹请保存到网盘后下载');
  logAccess(ctx, share, 'download');
  return { download_url: storageUrl(ctx.state, node.md5, node.id, node.name) };
}

function copyTree(state, user, node, target, name) {
  const made = createNode(state, { parent: target, name, node_type: node.node_type, size: node.size, md5: node.md5, creator: user });
  if (node.node_type === FOLDER) for (const child of liveChildren(state, node.id)) copyTree(state, user, child, made, child.name);
  return made;
}

function save(ctx) {
  const { state, user, body } = ctx;
  const { share, node: root } = liveShare(ctx);
  if (!unlocked(ctx, share)) throw fault(10600);
  if (!(share.perm & DOWNLOAD)) throw fault(10002);
  const target = visibleNode(state, user, String(body.target_parent_id ?? ''), { folder: true, perm: 8 });
  const ids = Array.isArray(body.node_ids) ? body.node_ids : body.node_id !== undefined ? [body.node_id] : [undefined];
  const nodes = ids.map((id) => sharedNode(ctx, share, root, id));
  const overwrite = body.conflict_strategy === 'overwrite';
  let first = null;
  for (const node of nodes) {
    const key = folderKey(target);
    const clash = liveChildren(state, key).find((other) => other.name === node.name);
    const replace = clash && overwrite && clash.node_type === node.node_type;
    if (replace) clash.trashed_at = state.iso();
    const made = copyTree(state, user, node, target, clash && !replace ? freeName(state, key, node.name, node.node_type) : node.name);
    nodeEvent(state, 'node.created', made);
    first ??= made;
  }
  logAccess(ctx, share, 'save');
  return nodeView(state, user, first);
}
