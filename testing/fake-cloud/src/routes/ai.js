// The knowledge-base assistant: models, conversations and their turns. An answer is composed
// from the text files the user may read within the asked scopes: the lines that share words with
// the question, each cited with "[n]" and a citation naming the file, the line and its text. With
// no such line the answer is the service's fixed no-basis answer. Tests hold or delay answers
// through the control API (`POST /__fake/ai`).

import { fault } from '../errors.js';
import { intParam } from '../http.js';
import { FILE, isTrashed, page, permOf } from '../drive.js';
import { blobBytes } from '../blobs.js';

export const NO_GROUNDS_ANSWER = '没有在你可访问的文档里找到依据，无法回答。';
const SCOPES = ['public', 'personal', 'collab'];
const TEXT_EXTS = /\.(txt|md|csv|json|log)$/i;
const MAX_QUESTION = 2000;
const MAX_CITED = 5;
const QUOTE_MAX = 60;
const DEFAULT_MODELS = [
  { id: 'qa-fast', name: '快速问答', model: 'harbex-qa-fast' },
  { id: 'qa-deep', name: '', model: 'harbex-qa-deep' },
];

export function register(router) {
  router.add('GET', '/ai/models', (ctx) => (allowed(ctx), { list: aiOf(ctx.state).models }), { body: 'none' });
  router.add('GET', '/ai/conversations', listConversations, { body: 'none' });
  router.add('POST', '/ai/conversations', createConversation);
  router.add('GET', '/ai/conversations/:id', getConversation, { body: 'none' });
  router.add('DELETE', '/ai/conversations/:id', removeConversation, { body: 'none' });
  router.add('POST', '/ai/conversations/:id/messages', askAgain);
  router.add('DELETE', '/ai/conversations/:id/messages/:messageId', removeTurn, { body: 'none' });
  const control = (method, path, handler) => router.add(method, `//__fake${path}`, handler, { auth: 'none' });
  control('POST', '/ai', configure);
  control('POST', '/ai/release', (ctx) => ({ released: releaseHeld(aiOf(ctx.state)) }));
  control('GET', '/ai', (ctx) => {
    const ai = aiOf(ctx.state);
    return { delay_ms: ai.delayMs, hold: ai.hold, held: ai.held.length, asked: ai.asked };
  });
}

// The assistant's state hangs off the state's user table, which every reset replaces, so a reset
// also forgets conversations, models and test settings.
const AI = new WeakMap();
function aiOf(state) {
  let ai = AI.get(state.users);
  if (!ai) {
    ai = { conversations: new Map(), models: DEFAULT_MODELS.map((m) => ({ ...m })), delayMs: 0, hold: false, held: [], asked: [], answer: null };
    AI.set(state.users, ai);
  }
  return ai;
}

function allowed(ctx) {
  if (ctx.user.ai_qa !== 'enabled') throw fault(10002, '未开通知识库问答');
}

// `delay_ms` stalls every answer; `hold` keeps answers until `/__fake/ai/release` (or until hold
// is switched off); `models` replaces the model list (an empty list means none); `answer` fixes
// the answer's content and citations.
function configure(ctx) {
  const ai = aiOf(ctx.state);
  const { body } = ctx;
  if ('delay_ms' in body) {
    const delay = Number(body.delay_ms);
    if (!Number.isFinite(delay) || delay < 0) throw fault(10401, 'delay_ms must be a non-negative number');
    ai.delayMs = delay;
  }
  if ('hold' in body) {
    ai.hold = Boolean(body.hold);
    if (!ai.hold) releaseHeld(ai);
  }
  if ('models' in body) {
    if (!Array.isArray(body.models)) throw fault(10401, 'models must be a list');
    ai.models = body.models.map((m) => ({ id: String(m.id), name: String(m.name ?? ''), model: String(m.model ?? '') }));
  }
  if ('answer' in body) ai.answer = body.answer ? cannedAnswer(body.answer) : null;
  return { delay_ms: ai.delayMs, hold: ai.hold, models: ai.models, answer: ai.answer };
}

// A fixed answer for every question until cleared (`answer: null`), for tests that need a
// particular text (a long one, a code fence) rather than one built from the files.
function cannedAnswer(raw) {
  if (typeof raw.content !== 'string' || raw.content === '') throw fault(10401, 'answer.content is required');
  const citations = Array.isArray(raw.citations) ? raw.citations : [];
  return { content: raw.content, grounded: raw.grounded ?? citations.length > 0, citations };
}

function releaseHeld(ai) {
  const held = ai.held.splice(0);
  for (const release of held) release();
  return held.length;
}

async function waitForAnswer(ai) {
  if (ai.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, ai.delayMs));
  if (ai.hold) await new Promise((resolve) => ai.held.push(resolve));
}

function conversationOf(ctx) {
  allowed(ctx);
  const conversation = aiOf(ctx.state).conversations.get(ctx.params.id);
  if (!conversation || conversation.user_id !== ctx.user.id) throw fault(10404, '对话不存在');
  return conversation;
}

const brief = (c) => ({ id: c.id, title: c.title, updated_at: c.updated_at });

function listConversations(ctx) {
  allowed(ctx);
  const mine = [...aiOf(ctx.state).conversations.values()].filter((c) => c.user_id === ctx.user.id);
  mine.sort((a, b) => (a.updated_at === b.updated_at ? (BigInt(b.id) > BigInt(a.id) ? 1 : -1) : a.updated_at < b.updated_at ? 1 : -1));
  const pageNo = intParam(ctx.query, 'page', 1, { min: 1 });
  const pageSize = intParam(ctx.query, 'page_size', 20, { min: 1, max: 100 });
  const result = page(mine, pageNo, pageSize);
  return { list: result.list.map(brief), page: pageNo, page_size: pageSize, has_more: result.has_more };
}

function getConversation(ctx) {
  const conversation = conversationOf(ctx);
  return { conversation: brief(conversation), messages: conversation.messages };
}

function removeConversation(ctx) {
  const conversation = conversationOf(ctx);
  aiOf(ctx.state).conversations.delete(conversation.id);
  return { deleted: true };
}

// Deleting a question deletes the answer that follows it: a turn goes as a whole.
function removeTurn(ctx) {
  const conversation = conversationOf(ctx);
  const at = conversation.messages.findIndex((m) => m.id === ctx.params.messageId);
  if (at < 0) throw fault(10404, '消息不存在');
  const next = conversation.messages[at + 1];
  const count = conversation.messages[at].role === 'user' && next?.role === 'assistant' ? 2 : 1;
  conversation.messages.splice(at, count);
  return { deleted: true };
}

function questionOf(body) {
  const question = typeof body.question === 'string' ? body.question.trim() : '';
  if (!question) throw fault(10401, '请输入问题');
  if ([...question].length > MAX_QUESTION) throw fault(10401, `问题不超过 ${MAX_QUESTION} 字`);
  return question;
}

function scopesOf(raw) {
  if (raw === undefined || raw === null || raw === '' || raw === 'all') return SCOPES;
  if (typeof raw !== 'string') throw fault(10401, '范围不正确');
  const asked = raw.split(',').map((s) => s.trim());
  if (asked.some((s) => !SCOPES.includes(s)) || new Set(asked).size !== asked.length) throw fault(10401, '范围不正确');
  return asked;
}

function modelOf(ai, raw) {
  if (raw === undefined || raw === null || raw === '') return ai.models[0]?.id ?? null;
  const model = ai.models.find((m) => m.id === String(raw));
  if (!model) throw fault(10401, '模型不存在');
  return model.id;
}

function createConversation(ctx) {
  allowed(ctx);
  const question = questionOf(ctx.body);
  const conversation = { id: ctx.state.nextId(), user_id: ctx.user.id, title: [...question].slice(0, 30).join(''), updated_at: ctx.state.iso(), messages: [] };
  return answerTurn(ctx, conversation, question, { create: true });
}

function askAgain(ctx) {
  const conversation = conversationOf(ctx);
  return answerTurn(ctx, conversation, questionOf(ctx.body));
}

// The question is checked at once; the answer waits for the test's delay or hold, then the turn
// is stored (also when the asker gave up waiting, as a real service would).
async function answerTurn(ctx, conversation, question, { create = false } = {}) {
  const { state, user, body } = ctx;
  const ai = aiOf(state);
  const scopes = scopesOf(body.scope);
  const modelId = modelOf(ai, body.model_id);
  ai.asked.push({ user: user.email, question, scope: body.scope ?? null, model_id: body.model_id ?? null, conversation_id: create ? null : conversation.id });
  const asked = { id: state.nextId(), role: 'user', content: question };
  await waitForAnswer(ai);
  const answer = { id: state.nextId(), role: 'assistant', ...(ai.answer ?? (await compose(state, user, question, scopes))), model_id: modelId };
  if (create) ai.conversations.set(conversation.id, conversation);
  else if (!ai.conversations.has(conversation.id)) throw fault(10404, '对话不存在');
  conversation.messages.push(asked, answer);
  conversation.updated_at = state.iso();
  return { conversation: brief(conversation), messages: [asked, answer] };
}

// Words of a question: runs of letters or digits, and for Chinese text every pair of characters.
function termsOf(question) {
  const terms = new Set();
  for (const run of question.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? []) {
    const chars = [...run];
    if (/^[\p{Script=Han}]+$/u.test(run)) {
      for (let i = 0; i + 1 < chars.length; i += 1) terms.add(chars[i] + chars[i + 1]);
    } else if (chars.length >= 2) terms.add(run);
  }
  return [...terms];
}

function scopeOfNode(state, user, node) {
  if (node.space_id) return 'public';
  if (node.owner_id === user.id) return 'personal';
  return 'collab';
}

function pathOf(state, node) {
  const names = [];
  for (let at = state.nodes.get(node.parent_id); at; at = at.parent_id && at.parent_id !== '0' ? state.nodes.get(at.parent_id) : null) names.unshift(at.name);
  return `/${[...names, node.name].join('/')}`;
}

async function compose(state, user, question, scopes) {
  const terms = termsOf(question);
  const hits = [];
  const readable = [...state.nodes.values()]
    .filter((n) => n.node_type === FILE && TEXT_EXTS.test(n.name) && !isTrashed(state, n) && permOf(state, user, n) & 1)
    .filter((n) => scopes.includes(scopeOfNode(state, user, n)))
    .sort((a, b) => (BigInt(a.id) < BigInt(b.id) ? -1 : 1));
  for (const node of readable) {
    const blob = state.blobs.get(node.md5);
    if (!blob) continue;
    const lines = (await blobBytes(blob)).toString('utf8').split(/\r?\n/);
    let best = null;
    lines.forEach((line, index) => {
      const text = line.toLowerCase();
      const score = terms.filter((term) => text.includes(term)).length;
      if (score > 0 && (!best || score > best.score)) best = { score, index, line: line.trim() };
    });
    if (best) hits.push({ node, ...best });
  }
  if (hits.length === 0) return { content: NO_GROUNDS_ANSWER, grounded: false, citations: [] };
  hits.sort((a, b) => b.score - a.score || (BigInt(a.node.id) < BigInt(b.node.id) ? -1 : 1));
  const cited = hits.slice(0, MAX_CITED);
  const citations = cited.map((hit) => ({
    node_id: hit.node.id,
    name: hit.node.name,
    path: pathOf(state, hit.node),
    source: scopeOfNode(state, user, hit.node),
    space_name: hit.node.space_id ? (state.spaces.get(hit.node.space_id)?.name ?? '') : '',
    version_no: hit.node.versions?.length ?? 1,
    locator_text: `第${hit.index + 1}行`,
    quote: [...hit.line].slice(0, QUOTE_MAX).join(''),
  }));
  const lines = cited.map((hit, i) => `- 《${hit.node.name}》：${citations[i].quote} [${i + 1}]`);
  return { content: `根据找到的文档：\n\n${lines.join('\n')}\n`, grounded: true, citations };
}
