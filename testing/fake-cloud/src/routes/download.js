// Downloads: signed storage addresses for files and versions (as a redirect, or as data with
// `url=1`), the storage itself with byte ranges, and archive packs.

import { fault } from '../errors.js';
import { API } from '../http.js';
import { blobBytes, blobRange, makeBlob } from '../blobs.js';
import { FILE, FOLDER, descendants, visibleNode } from '../drive.js';
import { recordRecent } from './nodes.js';
import { zipStored } from '../zip.js';
import { finishTask, newTask, taskView } from './tasks.js';

const DOWNLOAD = 4;
const PACK_ITEM_LIMIT = 200;
const PACK_BYTE_LIMIT = 1024 ** 3;

const TYPES = {
  txt: 'text/plain; charset=utf-8',
  md: 'text/markdown; charset=utf-8',
  csv: 'text/csv; charset=utf-8',
  json: 'application/json',
  pdf: 'application/pdf',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  ogg: 'audio/ogg',
  oga: 'audio/ogg',
  opus: 'audio/ogg',
  m4a: 'audio/mp4',
  aac: 'audio/aac',
  flac: 'audio/flac',
  weba: 'audio/webm',
  mp4: 'video/mp4',
  m4v: 'video/mp4',
  webm: 'video/webm',
  ogv: 'video/ogg',
  zip: 'application/zip',
};

// Web pages are text unless the preview address asks for html=1 (outside the signature): then
// they are pages in a sandbox of their own, never on the service's origin.
const HTML_EXT = new Set(['html', 'htm', 'xhtml', 'shtml', 'shtm']);

function contentHeaders(kind, ext, url) {
  if (!HTML_EXT.has(ext)) return { 'content-type': TYPES[ext] ?? 'application/octet-stream' };
  if (kind === 'inline' && url.searchParams.get('html') === '1') return { 'content-type': 'text/html; charset=utf-8', 'content-security-policy': 'sandbox' };
  return { 'content-type': 'text/plain; charset=utf-8' };
}

export function register(router) {
  router.add('GET', '/download/:id', (ctx) => answerSigned(ctx, fileFor(ctx)), { body: 'none' });
  router.add('GET', '/nodes/:id/versions/:no/download', versionDownload, { body: 'none' });
  router.add('POST', '/download/pack', pack);
  router.add('GET', '/download/pack/:taskId', packStatus);
  router.add('GET', '/preview/url/:id', preview, { body: 'none' });
  for (const kind of ['storage', 'inline']) {
    router.add('GET', `/${kind}/:md5/:node/:name`, storage, { auth: 'none', body: 'none' });
    router.add('HEAD', `/${kind}/:md5/:node/:name`, storage, { auth: 'none', body: 'none' });
    router.add('OPTIONS', `/${kind}/:md5/:node/:name`, preflight, { auth: 'none', body: 'none' });
  }
}

// Storage addresses answer as attachments; preview addresses ("inline") are shown in the page.
export function storageUrl(state, md5, nodeId, name, kind = 'storage') {
  return state.sign(`${API}/${kind}/${md5}/${nodeId}/${encodeURIComponent(name)}`);
}

// A view permission suffices for a preview address, which is never an attachment.
function preview(ctx) {
  const { state, user } = ctx;
  if (ctx.params.id === '0') throw fault(10404);
  const node = visibleNode(state, user, ctx.params.id, { perm: 1 });
  if (node.node_type !== FILE) throw fault(10404);
  if (ctx.query.get('watermark') === 'true') throw fault(11101);
  recordRecent(state, user, node);
  return { url: storageUrl(state, node.md5, node.id, node.name, 'inline'), expires_in: Math.floor(state.config.signedUrlTtlMs / 1000), watermark: false };
}

function fileFor(ctx) {
  const { state, user } = ctx;
  if (ctx.params.id === '0') throw fault(10404);
  const node = visibleNode(state, user, ctx.params.id, { perm: DOWNLOAD });
  if (node.node_type !== FILE) throw fault(10404, '文件夹请打包下载');
  recordRecent(state, user, node);
  return { md5: node.md5, node, name: node.name };
}

function versionDownload(ctx) {
  const { node } = fileFor(ctx);
  const version = node.versions.find((entry) => String(entry.no) === ctx.params.no);
  if (String(node.current_ver) === ctx.params.no) return answerSigned(ctx, { md5: node.md5, node, name: node.name });
  if (!version) throw fault(10404);
  return answerSigned(ctx, { md5: version.md5, node, name: versionedName(node.name, version.no) });
}

// An archived version is saved as "demo(v3).txt" (the mark at the end when the only dot leads).
function versionedName(name, no) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}(v${no})${name.slice(dot)}` : `${name}(v${no})`;
}

// With `url=1` the signed address comes back as data; otherwise the reply redirects to it.
function answerSigned(ctx, { md5, node, name }) {
  const url = storageUrl(ctx.state, md5, node.id, name);
  const expiresIn = Math.floor(ctx.state.config.signedUrlTtlMs / 1000);
  if (ctx.query.get('url') === '1') return { url, expires_in: expiresIn, watermark: false };
  ctx.res.writeHead(302, { location: url, 'content-length': 0 });
  ctx.res.end();
  return undefined;
}

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-expose-headers': 'content-range, content-length, content-disposition, accept-ranges, etag',
};

function preflight(ctx) {
  ctx.res.writeHead(204, { ...CORS, 'access-control-allow-methods': 'GET, HEAD, PUT, OPTIONS', 'access-control-allow-headers': 'range, content-type, content-md5', 'access-control-max-age': '600' });
  ctx.res.end();
}

// "bytes=a-b", "bytes=a-" and "bytes=-n"; anything else (several ranges included) is served whole.
export function parseRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec((header ?? '').trim());
  if (!match || (match[1] === '' && match[2] === '')) return null;
  if (match[1] === '') {
    const suffix = Number(match[2]);
    if (suffix === 0) return { unsatisfiable: true };
    return { start: Math.max(0, size - suffix), end: size };
  }
  const start = Number(match[1]);
  const last = match[2] === '' ? size - 1 : Number(match[2]);
  if (last < start) return null;
  if (start >= size) return { unsatisfiable: true };
  return { start, end: Math.min(size, last + 1) };
}

async function storage(ctx) {
  const { state, req, res, url, params } = ctx;
  const kind = url.pathname.startsWith(`${API}/inline/`) ? 'inline' : 'storage';
  const signedPath = `${API}/${kind}/${encodeURIComponent(params.md5)}/${encodeURIComponent(params.node)}/${encodeURIComponent(params.name)}`;
  const problem = state.verifySigned(signedPath, url);
  if (problem) throw fault(10002, problem === 'expired' ? '下载地址已过期' : '下载地址签名无效');
  const blob = state.blobs.get(params.md5);
  if (!blob) throw fault(10404);
  const ext = params.name.includes('.') ? params.name.split('.').pop().toLowerCase() : '';
  const headers = {
    ...CORS,
    ...contentHeaders(kind, ext, url),
    'x-content-type-options': 'nosniff',
    'content-disposition': `${kind === 'inline' ? 'inline' : 'attachment'}; filename*=UTF-8''${encodeURIComponent(params.name)}`,
    'accept-ranges': 'bytes',
    etag: `"${blob.md5}"`,
  };
  const range = parseRange(req.headers.range, blob.size);
  if (range?.unsatisfiable) {
    res.writeHead(416, { ...headers, 'content-range': `bytes */${blob.size}`, 'content-length': 0 });
    res.end();
    return;
  }
  const start = range ? range.start : 0;
  const end = range ? range.end : blob.size;
  if (range) headers['content-range'] = `bytes ${start}-${end - 1}/${blob.size}`;
  res.writeHead(range ? 206 : 200, { ...headers, 'content-length': end - start });
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  for await (const piece of blobRange(blob, start, end)) {
    if (!res.write(piece)) await drained(res);
    if (res.destroyed) return;
  }
  res.end();
}

function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

function packEntries(state, user, nodes) {
  const entries = [];
  for (const node of nodes) {
    if (node.node_type === FILE) entries.push({ name: node.name, node });
    else {
      const prefix = (child) => {
        const names = [];
        for (let at = child; at && at.id !== node.id; at = state.nodes.get(at.parent_id)) names.unshift(at.name);
        return `${node.name}/${names.join('/')}`;
      };
      for (const child of descendants(state, node)) {
        if (child.trashed_at) continue;
        entries.push({ name: child.node_type === FOLDER ? `${prefix(child)}/` : prefix(child), node: child });
      }
    }
  }
  return entries;
}

function pack(ctx) {
  const { state, user, body } = ctx;
  if (!Array.isArray(body.node_ids) || body.node_ids.length === 0) throw fault(10401, 'node_ids 不能为空');
  const nodes = body.node_ids.map((id) => visibleNode(state, user, String(id) === '0' ? '' : String(id)));
  const entries = packEntries(state, user, nodes);
  const files = entries.filter((entry) => entry.node.node_type === FILE);
  const bytes = files.reduce((sum, entry) => sum + entry.node.size, 0);
  if (entries.length > PACK_ITEM_LIMIT || bytes > PACK_BYTE_LIMIT) throw fault(10801);
  const name = nodes.length === 1 ? `${nodes[0].name}.zip` : `${nodes[0].name}等${nodes.length}项.zip`;
  const task = newTask(state, user, 'pack', files.length, { pack: { entries, name } });
  task.status = 'in_progress';
  ctx.status = 202;
  return taskView(task);
}

async function buildPack(state, user, task) {
  const entries = await Promise.all(
    task.pack.entries.map(async ({ name, node }) => ({ name, data: node.node_type === FILE ? await blobBytes(state.blobs.get(node.md5)) : Buffer.alloc(0) })),
  );
  const blob = makeBlob([zipStored(entries)]);
  task.pack.md5 = blob.md5;
  state.blobs.set(blob.md5, blob);
  finishTask(state, task);
  state.emit([user.id], 'pack.done', { task_id: task.task_id, url: storageUrl(state, task.pack.md5, task.task_id, task.pack.name) });
}

// The pack is accepted in progress and done by the first status poll; polls meanwhile wait for it.
async function packStatus(ctx) {
  const { state, user } = ctx;
  const task = state.tasks.get(ctx.params.taskId);
  if (!task || task.owner !== user.id || task.type !== 'pack') throw fault(10404);
  if (task.status === 'in_progress') {
    task.pack.building ??= buildPack(state, user, task);
    await task.pack.building;
  }
  return { ...taskView(task), name: task.pack.name, url: storageUrl(state, task.pack.md5, task.task_id, task.pack.name), expires_in: Math.floor(state.config.signedUrlTtlMs / 1000) };
}
