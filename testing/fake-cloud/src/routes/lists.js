// The lists around the files: each user's tags and the items carrying them, follows, urges,
// full-text search over stored text, and invitations into an organisation.

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { blobBytes } from '../blobs.js';
import { FILE, extOf, isTrashed, nodeView, page, permOf, visibleNode } from '../drive.js';
import { addNotification } from './me.js';

const MAX_TAGS = 20;
const MAX_TAG_LEN = 32;
const DEFAULT_TAG_COLOR = '#2B6FFF';
const COLOR = /^#[0-9a-fA-F]{6}$/;
const SNIPPET_LEN = 120;
const TEXT_EXTS = new Set(['txt', 'md', 'csv', 'log', 'json', 'pdf']);

export function register(router) {
  router.add('GET', '/me/tags', (ctx) => ({ list: tagList(ctx.state, ctx.user) }));
  router.add('POST', '/me/tags', createTag);
  router.add('DELETE', '/me/tags', deleteTag, { body: 'none' });
  router.add('GET', '/me/tag-nodes', tagNodes, { body: 'none' });
  router.add('POST', '/nodes/:id/tags', setTags);
  router.add('PUT', '/nodes/:id/follow', follow);
  router.add('GET', '/follows', follows, { body: 'none' });
  router.add('POST', '/nodes/:id/urges', createUrge);
  router.add('GET', '/nodes/:id/urge-candidates', urgeCandidates, { body: 'none' });
  router.add('GET', '/urges', urges, { body: 'none' });
  router.add('POST', '/urges/:id/:action', urgeAct);
  router.add('GET', '/search/content', searchContent, { body: 'none' });
  router.add('GET', '/auth/invites', (ctx) => ({ list: invitesOf(ctx.state, ctx.user) }), { body: 'none' });
  router.add('POST', '/auth/invites/:id/:answer', answerInvite);
}

// ---- tags ----

function colorsOf(state, user) {
  let colors = state.userTags.get(user.id);
  if (!colors) {
    colors = new Map();
    state.userTags.set(user.id, colors);
  }
  return colors;
}

function tagList(state, user) {
  return [...colorsOf(state, user)].map(([name, color]) => ({ name, color }));
}

function tagName(raw) {
  const name = typeof raw === 'string' ? raw.trim() : '';
  if (name === '') throw fault(10401, '标签不能为空');
  if ([...name].length > MAX_TAG_LEN) throw fault(10401, `单个标签不超过 ${MAX_TAG_LEN} 个字`);
  return name;
}

function tagColor(raw, fallback) {
  if (raw === undefined || raw === null || raw === '') return fallback;
  if (typeof raw !== 'string' || !COLOR.test(raw)) throw fault(10401, '标签颜色不正确');
  return raw.toUpperCase();
}

function createTag(ctx) {
  const name = tagName(ctx.body.name);
  const colors = colorsOf(ctx.state, ctx.user);
  const color = tagColor(ctx.body.color, colors.get(name) ?? DEFAULT_TAG_COLOR);
  colors.set(name, color);
  return { name, color };
}

function deleteTag(ctx) {
  const name = tagName(ctx.query.get('name'));
  const { state, user } = ctx;
  colorsOf(state, user).delete(name);
  for (const node of state.nodes.values()) {
    const tags = node.tagsBy?.get(user.id);
    if (tags?.includes(name)) node.tagsBy.set(user.id, tags.filter((t) => t !== name));
  }
  return null;
}

function setTags(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, ctx.params.id);
  if (!Array.isArray(body.tags)) throw fault(10401, 'tags 须是列表');
  const tags = [...new Set(body.tags.map(tagName))];
  if (tags.length > MAX_TAGS) throw fault(10401, `最多 ${MAX_TAGS} 个标签`);
  const given = body.colors && typeof body.colors === 'object' ? body.colors : {};
  const colors = colorsOf(state, user);
  for (const name of tags) colors.set(name, tagColor(given[name], colors.get(name) ?? DEFAULT_TAG_COLOR));
  node.tagsBy ??= new Map();
  node.tagsBy.set(user.id, tags);
  return nodeView(state, user, node);
}

function liveSeen(state, user) {
  return [...state.nodes.values()].filter((node) => node.parent_id !== null && permOf(state, user, node) && !isTrashed(state, node));
}

function tagNodes(ctx) {
  const name = tagName(ctx.query.get('tag'));
  const { state, user } = ctx;
  const list = liveSeen(state, user).filter((node) => node.tagsBy?.get(user.id)?.includes(name));
  return { list: list.map((node) => nodeView(state, user, node)), total: list.length };
}

// ---- follows ----

function follow(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, ctx.params.id);
  if (typeof body.follow !== 'boolean') throw fault(10401, 'follow 须是布尔值');
  node.followedBy ??= new Set();
  if (body.follow) node.followedBy.add(user.id);
  else node.followedBy.delete(user.id);
  return null;
}

function follows(ctx) {
  const { state, user } = ctx;
  const list = liveSeen(state, user).filter((node) => node.followedBy?.has(user.id));
  return { list: list.map((node) => nodeView(state, user, node)), total: list.length };
}

// ---- urges ----

// The colleagues who can still see the file (a collaboration, a team space, the owner), the asker left out.
function urgeCandidates(ctx) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, ctx.params.id);
  const seeing = [...state.users.values()].filter(
    (person) => person.id !== user.id && !person.disabled && person.tenant_id === user.tenant_id && person.has_org === user.has_org && permOf(state, person, node),
  );
  return { list: seeing.map((person) => ({ user_id: person.id, name: person.name })) };
}

function createUrge(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, ctx.params.id);
  if (!Array.isArray(body.recipients) || body.recipients.length === 0) throw fault(10401, '请选择催办对象');
  const people = body.recipients.map((id) => state.users.get(String(id)));
  if (people.some((p) => !p)) throw fault(10404, '催办对象不存在');
  if (body.deadline !== null && body.deadline !== undefined && Number.isNaN(Date.parse(body.deadline))) throw fault(10401, '截止时间不正确');
  const urge = {
    id: state.nextId(),
    node_id: node.id,
    note: typeof body.note === 'string' ? body.note.slice(0, 200) : '',
    deadline: body.deadline ?? null,
    status: 'open',
    creator_id: user.id,
    recipients: people.map((p) => ({ user_id: p.id, name: p.name, done: false, done_at: null })),
    created_at: state.iso(),
  };
  state.urges.set(urge.id, urge);
  for (const p of people) addNotification(state, p.id, { type: 'file.urge', title: `${user.name} 催办「${node.name}」`, content: urge.note, node_id: node.id });
  return urgeView(state, user, urge);
}

function urgeView(state, user, urge) {
  const node = state.nodes.get(urge.node_id);
  const alive = node && !isTrashed(state, node) && permOf(state, user, node);
  const mine = urge.recipients.find((r) => r.user_id === user.id);
  return {
    ...urge,
    node_id: alive ? urge.node_id : '',
    node_name: alive ? node.name : '',
    mine_done: mine?.done ?? false,
    role: urge.creator_id === user.id ? 'sent' : 'received',
    recipients: urge.recipients.map((r) => ({ ...r })),
  };
}

function urges(ctx) {
  const { state, user, query } = ctx;
  const role = query.get('role') || 'received';
  if (role !== 'received' && role !== 'sent') throw fault(10401, 'role 须是 received 或 sent');
  const status = query.get('status') || 'open';
  const list = [...state.urges.values()]
    .filter((u) => (role === 'sent' ? u.creator_id === user.id : u.recipients.some((r) => r.user_id === user.id)))
    .filter((u) => status === 'all' || u.status === status)
    .sort((a, b) => (a.id < b.id ? 1 : -1));
  return { list: list.map((u) => urgeView(state, user, u)) };
}

function urgeAct(ctx) {
  const { state, user } = ctx;
  const urge = state.urges.get(ctx.params.id);
  const sender = urge?.creator_id === user.id;
  const recipient = urge?.recipients.find((r) => r.user_id === user.id);
  if (!urge || (!sender && !recipient)) throw fault(10404);
  if (urge.status !== 'open') throw fault(10401, '催办已结束');
  const action = ctx.params.action;
  if (action === 'done') {
    if (!recipient) throw fault(10002);
    recipient.done = true;
    recipient.done_at = state.iso();
  } else if (action === 'cancel' || action === 'close') {
    if (!sender) throw fault(10002);
    urge.status = action === 'cancel' ? 'cancelled' : 'closed';
  } else {
    throw fault(10404);
  }
  return null;
}

// ---- full-text search ----

// The searchable text of a file: stored text, with form feeds as page breaks (a "pdf").
async function textOf(state, node) {
  if (node.node_type !== FILE || !TEXT_EXTS.has(extOf(node.name))) return null;
  const blob = state.blobs.get(node.md5);
  if (!blob || blob.size > 4 * 1024 * 1024) return null;
  const text = (await blobBytes(blob)).toString('utf8');
  return text.includes('\uFFFD') ? null : text;
}

function locate(node, text, at) {
  const ext = extOf(node.name);
  const before = text.slice(0, at);
  if (ext === 'pdf') {
    const pageNo = before.split('\f').length;
    return { kind: 'page', page_start: pageNo, page_end: pageNo };
  }
  const line = before.split('\n').length;
  if (ext === 'csv') return { kind: 'sheet', sheet: node.name.replace(/\.csv$/i, ''), row: line };
  return { kind: 'line', line_start: line, line_end: line };
}

function snippet(text, at, length) {
  const start = Math.max(0, at - 40);
  return text.slice(start, start + SNIPPET_LEN).replace(/[\f\r\n]+/g, ' ').trim() || text.slice(at, at + length);
}

async function searchContent(ctx) {
  const { state, user, query } = ctx;
  const q = (query.get('q') ?? '').trim();
  if (q === '' || [...q].length > 128) throw fault(10401, '搜索词须是 1 到 128 个字');
  const needle = q.toLowerCase();
  const hits = [];
  for (const node of liveSeen(state, user)) {
    const text = await textOf(state, node);
    const at = text?.toLowerCase().indexOf(needle) ?? -1;
    if (at < 0) continue;
    hits.push({ node: nodeView(state, user, node), snippet: snippet(text, at, q.length), location: locate(node, text, at) });
  }
  hits.sort((a, b) => (a.node.id < b.node.id ? -1 : 1));
  return page(hits, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 100 }));
}

// ---- invitations ----

function invitesOf(state, user) {
  return [...state.invites.values()].filter((i) => i.email === user.email).map((i) => ({ ...i }));
}

/** An invitation of `email` into a tenant, announced by a notification that carries its id. */
export function addInvite(state, { user, tenant_id = '1001', tenant_name = '汀岚科技', dept_ext_id = '', dept_name = '' }) {
  const invite = {
    id: state.nextId(),
    email: user.email,
    status: 'pending',
    dept_ext_id,
    dept_name,
    tenant_id,
    tenant_name,
    expires_at: state.iso(state.now() + 7 * 24 * 3600 * 1000),
    result_note: '',
  };
  state.invites.set(invite.id, invite);
  const note = addNotification(state, user.id, { type: 'system', title: `邀请你加入「${tenant_name}」`, content: '同意后即可使用组织的团队空间与共享。' }, { unmuted: true });
  note.invite_id = invite.id;
  return invite;
}

function answerInvite(ctx) {
  const { state, user } = ctx;
  const invite = state.invites.get(ctx.params.id);
  if (!invite || invite.email !== user.email) throw fault(10404);
  const answer = ctx.params.answer;
  if (answer !== 'accept' && answer !== 'reject') throw fault(10404);
  if (invite.status !== 'pending') throw fault(10401, '邀请已处理');
  invite.status = answer === 'accept' ? 'accepted' : 'rejected';
  if (answer === 'accept') {
    user.has_org = true;
    user.tenant_id = invite.tenant_id;
    user.dept_ext_id = invite.dept_ext_id;
    state.emit([user.id], 'org.changed', {});
  }
  return { status: invite.status };
}
