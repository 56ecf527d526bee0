// Office documents on the service's side: the signed editor sessions it hands the page (read-only
// preview and editing), the heartbeats that keep an editing session and an exclusive lock alive,
// the save that makes the document server call back with the current content (a new version),
// and documents created from templates. The document server itself is ../docserver.

import { createHmac, timingSafeEqual } from 'node:crypto';
import { fault } from '../errors.js';
import { API } from '../http.js';
import { FILE, cleanName, extOf, folderKey, freeName, createNode, nodeEvent, nodeView, permOf, visibleNode } from '../drive.js';
import { storeBytes } from '../seed.js';
import { archiveCurrent, recordRecent } from './nodes.js';
import { storageUrl } from './download.js';

const VIEW = 1;
const DOWNLOAD = 4;
const EDIT = 8;
/** Without a heartbeat for this long the service takes the editing page for crashed. */
export const ALIVE_MS = 3 * 60 * 1000;
export const PROXY = `${API}/office-proxy`;
const FEATURE_STATES = new Set(['enabled', 'off', 'missing']);

// The extensions the service hands to the document server, by the editor that opens them.
const EDITORS = {
  word: 'doc docx docm dot dotx dotm odt ott fodt rtf wps wpt',
  cell: 'xls xlsx xlsm xlsb xlt xltx xltm ods ots fods et ett',
  slide: 'ppt pptx pptm pps ppsx ppsm pot potx potm odp otp fodp dps dpt',
};
const DOCUMENT_TYPE = Object.fromEntries(Object.entries(EDITORS).flatMap(([type, exts]) => exts.split(' ').map((ext) => [ext, type])));
const OFFICE_EXT = new Set(Object.keys(DOCUMENT_TYPE));

// What each kind of new document starts from. The fake's documents are their text.
const KINDS = {
  word: {
    extension: 'docx',
    templates: {
      blank: '',
      weekly: '周报\n本周工作：\n下周计划：\n问题：\n',
      minutes: '会议纪要\n时间：\n参会人：\n结论：\n待办：\n',
    },
  },
  cell: { extension: 'xlsx', templates: { blank: '' } },
  slide: { extension: 'pptx', templates: { blank: '' } },
};

/** The office state of the service and its document server, made on first use after a reset. */
export function officeOf(state) {
  state.office ??= {
    preview: 'enabled',
    edit: 'enabled',
    sessions: new Map(),
    heartbeats: [],
    lockBeats: [],
    saves: [],
    documents: new Map(),
    opened: [],
  };
  return state.office;
}

/** The tenant's switch for online preview or editing, unless the account carries its own. */
export function officeFeature(state, user, which) {
  return user[which === 'edit' ? 'office_edit' : 'office_preview'] ?? officeOf(state)[which];
}

export function register(router) {
  router.add('GET', '/preview/office/:id', (ctx) => session(ctx, 'view'), { body: 'none' });
  router.add('GET', '/office/edit/:id', (ctx) => session(ctx, 'edit'), { body: 'none' });
  router.add('POST', '/preview/office/:id/heartbeat', heartbeat);
  router.add('POST', '/office/edit/:id/save', save);
  router.add('POST', '/nodes/:id/lock/heartbeat', lockBeat);
  router.add('POST', '/nodes/office', createOffice);
  const control = (method, path, handler, options = {}) => router.add(method, `//__fake${path}`, handler, { auth: 'none', ...options });
  control('GET', '/office', (ctx) => officeView(ctx.state), { body: 'none' });
  control('POST', '/office', setFeatures);
  control('POST', '/edit-mode', setEditMode);
}

// ---- signing ----

export function signConfig(state, config) {
  return `ds.${createHmac('sha256', state.signingKey).update(JSON.stringify(config)).digest('base64url')}`;
}

export function configSigned(state, config, token) {
  const want = Buffer.from(signConfig(state, config));
  const got = Buffer.from(String(token ?? ''));
  return got.length === want.length && timingSafeEqual(got, want);
}

// ---- sessions ----

function officeFile(ctx, perm) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, ctx.params.id, { perm });
  if (node.node_type !== FILE || !OFFICE_EXT.has(extOf(node.name))) throw fault(10401, '该文件不能用文档服务打开');
  return node;
}

// A document server caches by key: any change of the content is a new key.
export function documentKey(node) {
  return `${node.id}-${node.current_ver}-${node.md5.slice(0, 12)}`;
}

function session(ctx, mode) {
  const { state, user } = ctx;
  const office = officeOf(state);
  const feature = officeFeature(state, user, mode === 'edit' ? 'edit' : 'preview');
  if (feature === 'missing') throw fault(11101);
  if (feature === 'off') throw fault(11101, mode === 'edit' ? '管理员未开启在线编辑' : '管理员未开启在线预览');
  const node = officeFile(ctx, mode === 'edit' ? EDIT : VIEW);
  if (mode === 'edit' && node.edit_mode === 'exclusive') takeLock(state, user, node);
  const perm = permOf(state, user, node);
  const config = {
    document: {
      fileType: extOf(node.name),
      key: documentKey(node),
      title: node.name,
      url: storageUrl(state, node.md5, node.id, node.name),
      permissions: { edit: mode === 'edit', download: (perm & DOWNLOAD) === DOWNLOAD },
    },
    documentType: DOCUMENT_TYPE[extOf(node.name)] ?? 'word',
    editorConfig: {
      mode,
      lang: 'zh-CN',
      callbackUrl: `${state.publicOrigin}${API}/office/callback/${node.id}`,
      user: { id: user.id, name: user.name },
      customization: { logo: { visible: false }, forcesave: true },
    },
  };
  if (mode === 'edit') {
    const now = state.now();
    office.sessions.set(`${node.id}:${user.id}`, { node_id: node.id, user_id: user.id, opened_at: now, last_beat: now, expires_at: now + ALIVE_MS });
  }
  return { document_server: `${state.publicOrigin}${PROXY}`, config, token: signConfig(state, config) };
}

function takeLock(state, user, node) {
  const now = state.now();
  const held = node.lock && node.lock.expires_at > now && node.lock.user_id !== user.id;
  if (held) throw fault(10002, `文件正被${node.lock.user_name}独占编辑`);
  node.lock = { user_id: user.id, user_name: user.name, expires_at: now + ALIVE_MS };
}

// The page is alive: the session lives on while its user may still edit the file.
function heartbeat(ctx) {
  const { state, user } = ctx;
  const office = officeOf(state);
  const now = state.now();
  office.heartbeats.push({ node_id: ctx.params.id, user_id: user.id, at: now });
  const open = office.sessions.get(`${ctx.params.id}:${user.id}`);
  const node = state.nodes.get(ctx.params.id);
  if (open && node && (permOf(state, user, node) & EDIT) === EDIT) {
    open.last_beat = now;
    open.expires_at = now + ALIVE_MS;
  }
  return { ok: true };
}

function lockBeat(ctx) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, ctx.params.id, { perm: EDIT });
  officeOf(state).lockBeats.push({ node_id: node.id, user_id: user.id, at: state.now() });
  if (node.edit_mode === 'exclusive') takeLock(state, user, node);
  return null;
}

// The service asks the document server to save; the server calls back with the current content
// of every open document of the file that has changes.
function save(ctx) {
  const { state, user } = ctx;
  const node = visibleNode(state, user, ctx.params.id, { perm: VIEW });
  const office = officeOf(state);
  office.saves.push({ node_id: node.id, user_id: user.id, at: state.now() });
  let saved = false;
  for (const doc of office.documents.values()) {
    if (doc.node_id !== node.id || !doc.dirty) continue;
    storeFromEditor(state, node, doc.text, state.users.get(doc.last_editor) ?? user);
    doc.dirty = false;
    saved = true;
  }
  office.sessions.delete(`${node.id}:${user.id}`);
  if (node.lock?.user_id === user.id) node.lock = null;
  return { saved };
}

// The document server's callback: the content becomes the file's new version.
export function storeFromEditor(state, node, text, editor) {
  const blob = storeBytes(state, Buffer.from(text, 'utf8'));
  archiveCurrent(state, node);
  node.size = blob.size;
  node.md5 = blob.md5;
  node.mtime = state.iso();
  node.current_ver = node.versions.length + 1;
  node.creator_id = editor.id;
  node.creator_name = editor.name;
  recordRecent(state, editor, node);
  nodeEvent(state, 'node.updated', node);
}

function createOffice(ctx) {
  const { state, user, body } = ctx;
  const kind = KINDS[body.kind];
  if (!kind) throw fault(10401, '不支持的文档类型');
  const template = body.template ?? 'blank';
  if (!Object.hasOwn(kind.templates, template)) throw fault(10401, '不支持的模板');
  const parent = visibleNode(state, user, String(body.parent_id ?? ''), { folder: true, perm: EDIT });
  let name = cleanName(body.name);
  if (extOf(name) !== kind.extension) name = `${name}.${kind.extension}`;
  const blob = storeBytes(state, Buffer.from(kind.templates[template], 'utf8'));
  const node = createNode(state, { parent, name: freeName(state, folderKey(parent), name, FILE), node_type: FILE, size: blob.size, md5: blob.md5, creator: user });
  nodeEvent(state, 'node.created', node);
  recordRecent(state, user, node);
  return nodeView(state, user, node);
}

// ---- control ----

function officeView(state) {
  const office = officeOf(state);
  const now = state.now();
  return {
    preview: office.preview,
    edit: office.edit,
    sessions: [...office.sessions.values()].map((s) => ({ ...s, alive: now - s.last_beat < ALIVE_MS })),
    heartbeats: office.heartbeats,
    lock_beats: office.lockBeats,
    saves: office.saves,
    documents: [...office.documents.values()].map(({ key, node_id, text, dirty, changes }) => ({ key, node_id, text, dirty, changes })),
    opened: office.opened,
  };
}

function setFeatures(ctx) {
  const office = officeOf(ctx.state);
  for (const key of ['preview', 'edit']) {
    if (ctx.body[key] === undefined) continue;
    if (!FEATURE_STATES.has(ctx.body[key])) throw fault(10401, `${key} must be enabled, off or missing`);
    office[key] = ctx.body[key];
  }
  return officeView(ctx.state);
}

function setEditMode(ctx) {
  const node = ctx.state.nodes.get(String(ctx.body.id ?? ''));
  if (!node) throw fault(10404);
  if (ctx.body.mode !== 'collab' && ctx.body.mode !== 'exclusive') throw fault(10401, 'mode must be collab or exclusive');
  node.edit_mode = ctx.body.mode;
  if (node.edit_mode === 'collab') node.lock = null;
  nodeEvent(ctx.state, 'node.updated', node);
  return { id: node.id, edit_mode: node.edit_mode };
}
