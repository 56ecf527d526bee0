// A stand-in document server under the service's office proxy, honest enough to test the page
// against: the editor script defining `DocsAPI.DocEditor`, the editor's frame with its header
// logo, title, "Powered by" text, toolbar and an editable body loaded from the configuration's
// document address, the change feed that keeps the open document's text, and the editor's
// service worker. Every configuration is checked against the service's signature. A test may
// have lines put before the editor script (a compromised server's), and those lines may report
// what they reached to the server, which keeps the reports for the test.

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
    router.add('GET', `/${PROXY}/${path}`, (ctx) => sendAsset(ctx, file, path === API_SCRIPT ? hostileOf(ctx.state).prelude : ''), { body: 'none' });
  }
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
}

function hostileOf(state) {
  state.docserverHostile ??= { prelude: '', reports: [] };
  return state.docserverHostile;
}

function sendAsset(ctx, file, prelude) {
  const body = prelude ? `${prelude}\n${file.body()}` : file.body();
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
