// The upload protocol: init (instant when the content is already stored, or a resumable session
// listing the parts it already holds), signed part addresses, parts by PUT or as JSON, the list of
// received parts, complete and abort. Every part's MD5 and the whole file's MD5 are checked.

import { createHash } from 'node:crypto';
import { fault } from '../errors.js';
import { API, readBody } from '../http.js';
import { md5Hex } from '../blobs.js';
import { FILE, cleanName, createNode, folderKey, freeName, liveChild, nodeEvent, nodeView, quotaUsed, visibleNode } from '../drive.js';
import { archiveCurrent, recordRecent } from './nodes.js';

const EDIT = 8;
const MAX_CHUNK = 32 * 1024 * 1024;
const STRATEGIES = new Set(['rename', 'overwrite', 'reject']);
const HEX32 = /^[0-9a-fA-F]{32}$/;

export function register(router) {
  router.add('POST', '/upload/init', init);
  router.add('POST', '/upload/:uploadId/url', partUrls);
  router.add('POST', '/upload/:uploadId/part', sendPart);
  router.add('GET', '/upload/:uploadId/parts', uploadedParts);
  router.add('POST', '/upload/:uploadId/complete', complete);
  router.add('POST', '/upload/:uploadId/abort', abort);
  router.add('PUT', '/upload/:uploadId/data/:index', putPart, { auth: 'none', body: 'none' });
  router.add('OPTIONS', '/upload/:uploadId/data/:index', preflight, { auth: 'none', body: 'none' });
}

function whole(value, what, min = 0) {
  if (!Number.isSafeInteger(value) || value < min) throw fault(10401, `${what} 须是不小于 ${min} 的整数`);
  return value;
}

function strategyOf(value, fallback) {
  if (value === undefined || value === null || value === '') return fallback;
  if (!STRATEGIES.has(value)) throw fault(10401, 'conflict_strategy 须是 rename、overwrite 或 reject');
  return value;
}

// The parts must be exactly the plan for this size and part size: part i covers bytes
// i x chunk_size up to the next part or the end; an empty file is one empty part.
function checkParts(parts, size, chunkSize) {
  if (!Array.isArray(parts)) throw fault(10401, 'parts 须是列表');
  const count = size === 0 ? 1 : Math.ceil(size / chunkSize);
  if (parts.length !== count) throw fault(10401, `分片数应为 ${count}`);
  return parts.map((part, i) => {
    if (!part || part.index !== i) throw fault(10401, '分片序号不连续');
    const want = Math.min(chunkSize, size - i * chunkSize);
    if (part.size !== want) throw fault(10401, `分片 ${i} 的大小应为 ${want}`);
    if (typeof part.md5 !== 'string' || !HEX32.test(part.md5)) throw fault(10401, `分片 ${i} 缺少 MD5`);
    return { index: i, size: want, md5: part.md5.toLowerCase() };
  });
}

function checkQuota(state, user, parent, size) {
  if (parent.space_id) return;
  if (user.quota_status !== 0 || user.quota_limit <= 0) throw fault(10101, '未分配存储空间，请联系管理员');
  if (quotaUsed(state, user) + size > user.quota_limit) throw fault(10101);
}

function checkName(state, parent, name, strategy) {
  const existing = liveChild(state, folderKey(parent), name);
  if (!existing) return;
  if (strategy === 'reject') throw fault(10510);
  if (strategy === 'overwrite' && existing.node_type !== FILE) throw fault(10510, '同名的是文件夹，不能覆盖');
}

// Puts stored content into the folder by the conflict strategy: a new node, a renamed one, or a
// new version of the file already there.
function placeFile(state, user, parent, name, blob, strategy) {
  const key = folderKey(parent);
  const existing = liveChild(state, key, name);
  if (existing && strategy === 'overwrite' && existing.node_type === FILE) {
    archiveCurrent(state, existing);
    existing.size = blob.size;
    existing.md5 = blob.md5;
    existing.mtime = state.iso();
    existing.current_ver = existing.versions.length + 1;
    existing.creator_id = user.id;
    existing.creator_name = user.name;
    nodeEvent(state, 'node.updated', existing);
    recordRecent(state, user, existing);
    return existing;
  }
  if (existing && strategy !== 'rename') throw fault(10510);
  const node = createNode(state, { parent, name: freeName(state, key, name, FILE), node_type: FILE, size: blob.size, md5: blob.md5, creator: user });
  nodeEvent(state, 'node.created', node);
  recordRecent(state, user, node);
  return node;
}

function init(ctx) {
  const { state, user, body } = ctx;
  const parent = visibleNode(state, user, String(body.parent_id ?? ''), { folder: true, perm: EDIT });
  const name = cleanName(body.name);
  const size = whole(body.size, 'size');
  if (typeof body.md5 !== 'string' || !HEX32.test(body.md5)) throw fault(10401, 'md5 须是 32 位十六进制');
  const md5 = body.md5.toLowerCase();
  const chunkSize = whole(body.chunk_size, 'chunk_size', 1);
  if (chunkSize > MAX_CHUNK) throw fault(10401, `chunk_size 不能超过 ${MAX_CHUNK}`);
  const parts = checkParts(body.parts, size, chunkSize);
  const strategy = strategyOf(body.conflict_strategy, 'rename');
  checkName(state, parent, name, strategy);
  checkQuota(state, user, parent, size);

  const known = state.blobs.get(md5);
  if (known && known.size === size) {
    const node = placeFile(state, user, parent, name, known, strategy);
    return { instant: true, node_id: node.id, upload_id: '', parts: [] };
  }
  const now = state.now();
  for (const session of state.uploads.values()) {
    const same = session.owner === user.id && session.parent_id === parent.id && session.name === name && session.size === size && session.md5 === md5 && session.chunk_size === chunkSize;
    if (same && session.expiresAt > now && parts.every((part, i) => part.md5 === session.parts[i].md5)) {
      session.strategy = strategy;
      return { instant: false, upload_id: session.upload_id, parts: receivedIndexes(session) };
    }
  }
  const session = {
    upload_id: `up${state.nextId()}`,
    owner: user.id,
    parent_id: parent.id,
    name,
    size,
    md5,
    chunk_size: chunkSize,
    parts,
    strategy,
    received: new Map(),
    expiresAt: now + state.config.uploadSessionTtlMs,
  };
  state.uploads.set(session.upload_id, session);
  return { instant: false, upload_id: session.upload_id, parts: [] };
}

function receivedIndexes(session) {
  return [...session.received.keys()].sort((a, b) => a - b);
}

function liveSession(state, id, user) {
  const session = state.uploads.get(id);
  if (!session || (user && session.owner !== user.id)) throw fault(10701);
  if (session.expiresAt <= state.now()) {
    state.uploads.delete(id);
    throw fault(10701);
  }
  return session;
}

function partOf(session, raw) {
  const index = typeof raw === 'number' ? raw : /^\d+$/.test(String(raw)) ? Number(raw) : NaN;
  const part = session.parts[index];
  if (!part) throw fault(10401, `没有分片 ${raw}`);
  return part;
}

function dataPath(uploadId, index) {
  return `${API}/upload/${encodeURIComponent(uploadId)}/data/${index}`;
}

function partUrls(ctx) {
  const { state, user, body } = ctx;
  const session = liveSession(state, ctx.params.uploadId, user);
  if (!Array.isArray(body.part_indexes)) throw fault(10401, 'part_indexes 须是列表');
  const expiresIn = Math.floor(state.config.signedUrlTtlMs / 1000);
  const parts = body.part_indexes.map((raw) => {
    const part = partOf(session, raw);
    return {
      index: part.index,
      url: state.sign(dataPath(session.upload_id, part.index)),
      method: 'PUT',
      expires_in: expiresIn,
      headers: { 'Content-MD5': Buffer.from(part.md5, 'hex').toString('base64') },
    };
  });
  return { parts, expires_in: expiresIn };
}

function accept(session, part, bytes) {
  if (bytes.length !== part.size) throw fault(10401, `分片 ${part.index} 的大小应为 ${part.size}`);
  const got = md5Hex(bytes);
  if (got !== part.md5) throw fault(10700);
  session.received.set(part.index, bytes);
  return { index: part.index, size: bytes.length, md5: got };
}

const CORS = { 'access-control-allow-origin': '*', 'access-control-expose-headers': 'etag' };

function preflight(ctx) {
  ctx.res.writeHead(204, { ...CORS, 'access-control-allow-methods': 'PUT, OPTIONS', 'access-control-allow-headers': 'content-type, content-md5', 'access-control-max-age': '600' });
  ctx.res.end();
}

// The signed part address: no login, the signature and the part's checksum header instead.
async function putPart(ctx) {
  const { state, req, res, url, params } = ctx;
  res.setHeader('access-control-allow-origin', '*');
  const problem = state.verifySigned(dataPath(params.uploadId, params.index), url);
  if (problem) throw fault(10002, problem === 'expired' ? '上传地址已过期' : '上传地址签名无效');
  const session = liveSession(state, params.uploadId, null);
  const part = partOf(session, params.index);
  const declared = req.headers['content-md5'];
  if (!declared) throw fault(10401, '缺少 Content-MD5');
  if (declared !== Buffer.from(part.md5, 'hex').toString('base64')) throw fault(10700);
  let bytes;
  try {
    bytes = await readBody(req, part.size);
  } catch {
    throw fault(10401, `分片 ${part.index} 的大小应为 ${part.size}`);
  }
  const data = accept(session, part, bytes);
  res.setHeader('etag', `"${data.md5}"`);
  return data;
}

function sendPart(ctx) {
  const { state, user, body } = ctx;
  const session = liveSession(state, ctx.params.uploadId, user);
  const part = partOf(session, body.index);
  if (typeof body.data !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(body.data)) throw fault(10401, 'data 须是 Base64');
  return accept(session, part, Buffer.from(body.data, 'base64'));
}

function uploadedParts(ctx) {
  const session = liveSession(ctx.state, ctx.params.uploadId, ctx.user);
  let size = 0;
  for (const bytes of session.received.values()) size += bytes.length;
  return { indexes: receivedIndexes(session), size };
}

function complete(ctx) {
  const { state, user, body } = ctx;
  const session = liveSession(state, ctx.params.uploadId, user);
  const missing = session.parts.filter((part) => !session.received.has(part.index)).map((part) => part.index);
  if (missing.length) throw fault(10401, '还有分片没有上传', { missing });
  if (body.md5 !== undefined && (typeof body.md5 !== 'string' || body.md5.toLowerCase() !== session.md5)) throw fault(10700, '文件校验失败（MD5 不符）');
  const chunks = session.parts.map((part) => session.received.get(part.index));
  const hash = createHash('md5');
  chunks.forEach((chunk) => hash.update(chunk));
  if (hash.digest('hex') !== session.md5) throw fault(10700, '文件校验失败（MD5 不符）');
  const strategy = strategyOf(body.conflict_strategy, session.strategy);
  const parent = visibleNode(state, user, session.parent_id, { folder: true, perm: EDIT });
  checkQuota(state, user, parent, session.size);
  const blob = state.blobs.get(session.md5) ?? { md5: session.md5, size: session.size, chunks };
  state.blobs.set(blob.md5, blob);
  const node = placeFile(state, user, parent, session.name, blob, strategy);
  state.uploads.delete(session.upload_id);
  const view = nodeView(state, user, node);
  return { id: view.id, name: view.name, size: view.size, md5: view.md5 };
}

function abort(ctx) {
  const session = liveSession(ctx.state, ctx.params.uploadId, ctx.user);
  ctx.state.uploads.delete(session.upload_id);
  return null;
}
