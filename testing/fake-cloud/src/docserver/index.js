// A stand-in document server under the service's office proxy, honest enough to test the page
// against: the editor script defining `DocsAPI.DocEditor`, the editor's frame with its header
// logo, title, "Powered by" text, toolbar and an editable body loaded from the configuration's
// document address, the change feed that keeps the open document's text, and the editor's
// service worker. Every configuration is checked against the service's signature. A test may
// have lines put before the editor script (a compromised server's), and those lines may report
// what they reached to the server, which keeps the reports for the test. A test may also make the
// editor script and a document download as large as a real server's bundle and a large file.

import { readFileSync } from 'node:fs';
import { fault } from '../errors.js';
import { blobBytes } from '../blobs.js';
import { PROXY, configSigned, officeOf } from '../routes/office.js';

// Read on first request, so that code importing the service without serving documents (tests in
// a browser-like environment, where this module's own address is not a file) never touches disk.
const cache = new Map();
const asset = (name) => () => {
  if (!cache.has(name)) cache.set(name, readFileSync(new URL(`./assets/${name}`, import.meta.url), 'utf8'));
  return cache.get(name);
};
const API_SCRIPT = 'web-apps/apps/api/documents/api.js';
/** Where the document server hands out the large document, as it hands out converted files. */
export const LARGE_DOCUMENT = 'cache/files/large/document.docx';
/** What the large editor script sets once it ran to its end. */
export const LARGE_SCRIPT_MARKER = '__largeEditorScriptRan';
const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const ASSETS = {
  [API_SCRIPT]: { type: 'text/javascript; charset=utf-8', body: asset('api.js') },
  'web-apps/apps/documenteditor/main/index.html': { type: 'text/html; charset=utf-8', body: asset('editor.html') },
  'web-apps/apps/documenteditor/main/editor.js': { type: 'text/javascript; charset=utf-8', body: asset('editor.js') },
  // The editor's worker claims the whole site, as the real one does.
  'web-apps/apps/documenteditor/main/document_editor_service_worker.js': { type: 'text/javascript; charset=utf-8', body: asset('worker.js'), allowed: '/' },
  'web-apps/apps/common/main/plugin_worker.js': { type: 'text/javascript; charset=utf-8', body: asset('worker.js'), allowed: '/' },
};

export function register(router) {
  for (const [path, file] of Object.entries(ASSETS)) {
    router.add('GET', `/${PROXY}/${path}`, (ctx) => sendAsset(ctx, file, path === API_SCRIPT ? hostileOf(ctx.state) : {}), { body: 'none' });
  }
  // An OOXML body with no Content-Disposition, as the server sends a document to its editor.
  router.add('GET', `/${PROXY}/${LARGE_DOCUMENT}`, (ctx) => {
    const size = hostileOf(ctx.state).largeDocument;
    if (!size) throw fault(10404, '文件不存在');
    const body = largeDocument(size);
    ctx.res.writeHead(200, { 'content-type': DOCX_TYPE, 'cache-control': 'no-store', 'content-length': body.length });
    ctx.res.end(body);
  }, { body: 'none' });
  // A redirect onto the proxy's absolute address on the service, as a server behind a proxy
  // answers: the desktop gateway points it back at itself.
  router.add('GET', `/${PROXY}/web-apps/apps/api/documents/preload`, preload, { body: 'none' });
  router.add('POST', `/${PROXY}/editor/open`, open);
  router.add('POST', `/${PROXY}/editor/changes`, changes);
  // Whatever reaches the server, with a session or not, is kept: that is the point of it.
  router.add('POST', `/${PROXY}/hostile/report`, (ctx) => {
    hostileOf(ctx.state).reports.push(ctx.body);
    return { ok: true };
  }, { auth: 'none' });
  const control = (method, path, handler, options = {}) => router.add(method, `//__fake${path}`, handler, { auth: 'none', ...options });
  control('POST', '/docserver/prelude', (ctx) => {
    hostileOf(ctx.state).prelude = typeof ctx.body.prelude === 'string' ? ctx.body.prelude : '';
    return { ok: true };
  });
  control('GET', '/docserver/reports', (ctx) => ({ list: hostileOf(ctx.state).reports }), { body: 'none' });
  // Sizes in bytes; 0 or none gives back the usual script and no large document.
  control('POST', '/docserver/large', (ctx) => {
    const size = (value) => (Number.isSafeInteger(value) && value > 0 && value <= 256 * 1024 * 1024 ? value : 0);
    Object.assign(hostileOf(ctx.state), { largeScript: size(ctx.body.script_bytes), largeDocument: size(ctx.body.document_bytes) });
    return { ok: true };
  });
}

function hostileOf(state) {
  state.docserverHostile ??= { prelude: '', reports: [], largeScript: 0, largeDocument: 0 };
  return state.docserverHostile;
}

/**
 * The large document's bytes: no run repeats within it, so a part lost, doubled or moved on the
 * way changes what the reader adds up.
 */
export function largeDocument(size) {
  const bytes = Buffer.allocUnsafe(size);
  let x = 0x9e3779b9;
  for (let i = 0; i < size; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

/** FNV-1a over bytes, as the test's page adds up what it received. */
export function fnv1a(bytes) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i += 1) hash = Math.imul(hash ^ bytes[i], 16777619);
  return hash >>> 0;
}

// The usual script behind a comment that brings it to the asked size, then the marker: the
// script ran only if the page got it to its last line.
function largeScript(script, size) {
  const tail = `\nwindow.${LARGE_SCRIPT_MARKER} = true;\n`;
  const filler = Math.max(0, size - Buffer.byteLength(script) - tail.length - 5);
  return `/*${' bundled editor '.repeat(Math.ceil(filler / 16)).slice(0, filler)}*/\n${script}${tail}`;
}

function sendAsset(ctx, file, { prelude = '', largeScript: large = 0 }) {
  const script = prelude ? `${prelude}\n${file.body()}` : file.body();
  const body = large ? largeScript(script, large) : script;
  const headers = { 'content-type': file.type, 'cache-control': 'no-store', 'content-length': Buffer.byteLength(body) };
  if (file.allowed) headers['service-worker-allowed'] = file.allowed;
  ctx.res.writeHead(200, headers);
  ctx.res.end(body);
}

function preload(ctx) {
  const target = `${ctx.state.publicOrigin}${PROXY}/web-apps/apps/documenteditor/main/index.html${ctx.url.search}`;
  ctx.res.writeHead(302, { location: target, 'content-length': 0 });
  ctx.res.end();
}

// The editor frame hands over the configuration it was given; the server checks the signature,
// reads the document from the configuration's address and joins the document's open session.
async function open(ctx) {
  const { state, user, body } = ctx;
  const office = officeOf(state);
  const config = body.config;
  if (!config || typeof config !== 'object' || !configSigned(state, config, body.token)) throw fault(10002, '文档配置的签名无效');
  office.opened.push({ user_id: user.id, config, token: body.token });
  const key = String(config.document?.key ?? '');
  let doc = office.documents.get(key);
  if (!doc) {
    const node = nodeBehind(state, config.document?.url);
    doc = { key, node_id: node.id, text: (await blobBytes(state.blobs.get(node.md5))).toString('utf8'), dirty: false, changes: 0, tokens: new Set(), last_editor: null };
    office.documents.set(key, doc);
  }
  const mode = config.editorConfig?.mode === 'edit' ? 'edit' : 'view';
  if (mode === 'edit') doc.tokens.add(body.token);
  return { key, title: String(config.document?.title ?? ''), text: doc.text, mode };
}

// The document address is a signed storage address of the service (on its public origin); the
// server resolves it as the service's storage does.
function nodeBehind(state, address) {
  let url;
  try {
    url = new URL(String(address));
  } catch {
    throw fault(10401, '文档地址无效');
  }
  const match = /^\/harbex\/api\/v1\/storage\/([^/]+)\/([^/]+)\/([^/]+)$/.exec(url.pathname);
  if (!match || state.verifySigned(url.pathname, url)) throw fault(10002, '文档地址签名无效');
  const node = state.nodes.get(decodeURIComponent(match[2]));
  if (!node || node.md5 !== decodeURIComponent(match[1]) || !state.blobs.has(node.md5)) throw fault(10404, '文档已变化，请重新打开');
  return node;
}

// Edits reach the server as the document's whole text; only an editing session may send them.
function changes(ctx) {
  const { state, user, body } = ctx;
  const doc = officeOf(state).documents.get(String(body.key ?? ''));
  if (!doc) throw fault(10404, '文档会话已结束');
  if (!doc.tokens.has(body.token)) throw fault(10002, '只读会话不能修改文档');
  if (typeof body.text !== 'string') throw fault(10401, 'text is required');
  doc.text = body.text;
  doc.dirty = true;
  doc.changes += 1;
  doc.last_editor = user.id;
  return { changes: doc.changes };
}
