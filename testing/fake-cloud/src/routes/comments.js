// Comments on a file or folder: two-level threads (a reply to a reply joins the thread of the
// top comment and names whom it answers), mentions, notifications, and soft deletion (the row
// stays so that a reply never loses the comment it answers; lists no longer return it).

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { page, permOf, visibleNode } from '../drive.js';
import { addNotification } from './me.js';

const COMMENT = 2;
const MANAGE = 16;
const MAX_LEN = 2000;
const MAX_MENTIONS = 20;

export function register(router) {
  router.add('GET', '/nodes/:id/comments', list, { body: 'none' });
  router.add('POST', '/nodes/:id/comments', create);
  router.add('DELETE', '/comments/:id', remove, { body: 'none' });
}

const live = (comment) => comment && !comment.deleted_at;
const byId = (a, b) => (BigInt(a.id) < BigInt(b.id) ? -1 : 1);

function threadOf(state, nodeId) {
  return [...state.comments.values()].filter((c) => c.node_id === nodeId && live(c));
}

function mentionedOf(state, ids) {
  return ids.map((id) => ({ id, name: state.users.get(id)?.name ?? '' }));
}

function authorName(state, comment) {
  return state.users.get(comment.author_id)?.name ?? '';
}

function replyView(state, reply) {
  const answered = state.comments.get(reply.parent_id);
  return {
    id: reply.id,
    parent_id: reply.parent_id,
    content: reply.content,
    author_id: reply.author_id,
    author_name: authorName(state, reply),
    reply_to_name: answered && answered.id !== reply.thread_id ? authorName(state, answered) : '',
    mentions: reply.mentions,
    mentioned: mentionedOf(state, reply.mentions),
    created_at: reply.created_at,
  };
}

function commentView(state, comment, replies) {
  return {
    id: comment.id,
    node_id: comment.node_id,
    parent_id: comment.parent_id,
    content: comment.content,
    author_id: comment.author_id,
    author_name: authorName(state, comment),
    mentions: comment.mentions,
    mentioned: mentionedOf(state, comment.mentions),
    replies,
    created_at: comment.created_at,
  };
}

// Top comments newest first, each with its replies oldest first, so a conversation reads down.
function list(ctx) {
  const { state, user, query } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id));
  const all = threadOf(state, node.id);
  const tops = all.filter((c) => c.thread_id === c.id).sort(byId).reverse();
  const result = page(tops, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 100 }));
  return {
    ...result,
    list: result.list.map((top) => commentView(state, top, all.filter((c) => c.thread_id === top.id && c.id !== top.id).sort(byId).map((r) => replyView(state, r)))),
  };
}

function realId(id) {
  if (id === '0') throw fault(10404);
  return id;
}

function contentOf(raw) {
  const content = typeof raw === 'string' ? raw.trim() : '';
  if (content === '') throw fault(10401, '请输入评论内容');
  if ([...content].length > MAX_LEN) throw fault(10401, `评论不超过 ${MAX_LEN} 字`);
  return content;
}

// Mentioned people must be in the author's own range (the organisation, or personal users among
// themselves); a repeated id counts once.
// A mention notifies its person of a file; someone who cannot open the file is refused by name
// rather than sent a notice that leads nowhere.
function reachableMentions(state, node, ids) {
  const blind = ids.map((id) => state.users.get(id)).filter((person) => !permOf(state, person, node));
  if (blind.length > 0) throw fault(10401, `${blind.map((p) => `「${p.name}」`).join('')}没有这份文件的权限，@ 了也打不开`);
  return ids;
}

function mentionsOf(state, author, raw) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) throw fault(10401, 'mentions 须是列表');
  const ids = [...new Set(raw.map((id) => String(id)))];
  if (ids.length > MAX_MENTIONS) throw fault(10401, '提及的人数过多');
  for (const id of ids) {
    const user = state.users.get(id);
    if (!user || user.disabled || user.tenant_id !== author.tenant_id || user.has_org !== author.has_org) throw fault(10401, '找不到提及的成员');
  }
  return ids;
}

// The file's owner: the personal drive's owner, or in a team space whoever put the file there.
function ownerOf(node) {
  return node.space_id ? node.creator_id : node.owner_id;
}

// One notification per person, with the strongest reason: a mention, then a reply to their
// comment, then a comment on their file. The author is never notified of their own comment.
function notifyAll(state, author, node, comment, answered) {
  const reasons = new Map();
  const add = (userId, title) => userId && userId !== author.id && !reasons.has(userId) && reasons.set(userId, title);
  for (const id of comment.mentions) add(id, `${author.name} 在「${node.name}」的评论中提到了你`);
  if (answered) add(answered.author_id, `${author.name} 回复了你在「${node.name}」的评论`);
  add(ownerOf(node), `${author.name} 评论了「${node.name}」`);
  for (const [userId, title] of reasons) {
    addNotification(state, userId, { type: 'comment.mention', title, content: comment.content.slice(0, 200), node_id: node.id, comment_id: comment.id });
  }
}

function create(ctx) {
  const { state, user, body } = ctx;
  const node = visibleNode(state, user, realId(ctx.params.id));
  if (!(permOf(state, user, node) & COMMENT)) throw fault(10002, '没有评论权限');
  const content = contentOf(body.content);
  let answered = null;
  if (body.parent_id !== undefined && body.parent_id !== null && body.parent_id !== '') {
    answered = state.comments.get(String(body.parent_id));
    if (!live(answered) || answered.node_id !== node.id || !live(state.comments.get(answered.thread_id))) throw fault(10404, '评论不存在或已删除');
  }
  const id = state.nextId();
  const comment = {
    id,
    node_id: node.id,
    parent_id: answered?.id ?? null,
    thread_id: answered?.thread_id ?? id,
    content,
    author_id: user.id,
    mentions: reachableMentions(state, node, mentionsOf(state, user, body.mentions)),
    created_at: state.iso(),
    deleted_at: null,
  };
  state.comments.set(id, comment);
  notifyAll(state, user, node, comment, answered);
  const view = commentView(state, comment, []);
  return answered ? { ...view, reply_to_name: replyView(state, comment).reply_to_name } : view;
}

function remove(ctx) {
  const { state, user } = ctx;
  const comment = state.comments.get(ctx.params.id);
  if (!live(comment)) throw fault(10404);
  const node = visibleNode(state, user, comment.node_id);
  if (comment.author_id !== user.id && !(permOf(state, user, node) & MANAGE)) throw fault(10002);
  comment.deleted_at = state.iso();
  return null;
}
