// The upload protocol: init (instant when the content is already stored, or a resumable session
// listing the parts it already holds), signed part addresses, parts by PUT or as JSON, the list of
// received parts, complete and abort. Every part's MD5 and the whole file's MD5 are checked. Parts
// sent by PUT are kept in files (parts.js) and become the stored file's pieces.

import { createHash } from 'node:crypto';
import { createWriteStream } from 'node:fs';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { fault } from '../errors.js';
import { API } from '../http.js';
import { md5Hex, memoryPiece, piecesRange } from '../blobs.js';
import { FILE, cleanName, createNode, folderKey, freeName, liveChild, nodeEvent, nodeView, quotaUsed, visibleNode } from '../drive.js';
import { archiveCurrent, recordRecent } from './nodes.js';

const EDIT = 8;
const MAX_CHUNK = 32 * 1024 * 1024;
const STRATEGIES = new Set(['rename', 'overwrite', 'reject']);
const HEX32 = /^[0-9a-fA-F]{32}$/;
// The file writer takes this much before the part's body waits for it.
const WRITE_BUFFER = 1024 * 1024;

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
    whole: wholeDigest(),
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
    dropSession(state, session);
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

// A part as it arrived: where its bytes are kept (a piece of blobs.js), and their MD5, computed on
// the way. A refused part's file goes at once.
function accept(state, session, part, { piece, md5 }) {
  const refuse = (error) => {
    dropPiece(state, piece);
    return error;
  };
  if (piece.size !== part.size) throw refuse(fault(10401, `分片 ${part.index} 的大小应为 ${part.size}`));
  if (md5 !== part.md5) throw refuse(fault(10700));
  const data = { index: part.index, size: piece.size, md5 };
  // The session was completed, aborted or dropped while the part was on its way.
  if (state.uploads.get(session.upload_id) !== session) {
    refuse();
    return data;
  }
  const before = session.received.get(part.index);
  if (before) {
    if (part.index <= session.whole.through) session.whole = wholeDigest();
    dropPiece(state, before);
  }
  session.received.set(part.index, piece);
  feedWhole(session);
  return data;
}

// The whole file's MD5 is fed with the leading parts as soon as they are all there, while the
// later parts are still arriving, so that completing does not wait for a read of the whole
// file. A part sent again after it was fed starts the digest over.
function wholeDigest() {
  return { hash: createHash('md5'), through: 0, md5: null, fed: Promise.resolve() };
}

function feedWhole(session) {
  const whole = session.whole;
  const current = () => session.whole === whole;
  whole.fed = whole.fed
    .then(async () => {
      while (current() && whole.through < session.parts.length && session.received.has(whole.through)) {
        const piece = session.received.get(whole.through);
        for await (const chunk of piecesRange([piece], 0, piece.size)) whole.hash.update(chunk);
        whole.through += 1;
      }
      if (current() && whole.through === session.parts.length && whole.md5 === null) whole.md5 = whole.hash.digest('hex');
    })
    // A part replaced or dropped while it was read: that digest has been given up.
    .catch(() => undefined);
}

// The MD5 of every part in order, once all are there.
async function wholeMd5(session) {
  for (;;) {
    const whole = session.whole;
    await whole.fed;
    if (session.whole !== whole) continue;
    if (whole.md5 === null) throw new Error('the parts could not be read back');
    return whole.md5;
  }
}

// A part's file goes unless the part became a piece of stored content (which a completion that
// failed later still leaves behind).
function dropPiece(state, piece) {
  if (piece.file && !piece.stored) state.partFiles.drop(piece.file);
}

function dropSession(state, session) {
  state.uploads.delete(session.upload_id);
  for (const piece of session.received.values()) dropPiece(state, piece);
}

// Writes a part's body to a new file as it comes, hashing each piece on the way. A body longer
// than the part is read to its end and dropped, so that the refusal still reaches the client on
// an intact connection.
async function receivePart(state, req, limit) {
  const file = await state.partFiles.next();
  const hash = createHash('md5');
  let size = 0;
  const hashing = new Transform({
    transform(chunk, _, done) {
      size += chunk.length;
      if (size > limit) return done();
      hash.update(chunk);
      return done(null, chunk);
    },
  });
  try {
    await pipeline(req, hashing, createWriteStream(file, { highWaterMark: WRITE_BUFFER }));
  } catch (error) {
    state.partFiles.drop(file);
    throw error;
  }
  return { piece: { size, file }, md5: size > limit ? '' : hash.digest('hex') };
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
  let body;
  try {
    body = await receivePart(state, req, part.size);
  } catch {
    throw fault(10401, `分片 ${part.index} 的大小应为 ${part.size}`);
  }
  const data = accept(state, session, part, body);
  res.setHeader('etag', `"${data.md5}"`);
  return data;
}

function sendPart(ctx) {
  const { state, user, body } = ctx;
  const session = liveSession(state, ctx.params.uploadId, user);
  const part = partOf(session, body.index);
  if (typeof body.data !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(body.data)) throw fault(10401, 'data 须是 Base64');
  const bytes = Buffer.from(body.data, 'base64');
  return accept(state, session, part, { piece: memoryPiece(bytes), md5: md5Hex(bytes) });
}

function uploadedParts(ctx) {
  const session = liveSession(ctx.state, ctx.params.uploadId, ctx.user);
  let size = 0;
  for (const received of session.received.values()) size += received.size;
  return { indexes: receivedIndexes(session), size };
}

async function complete(ctx) {
  const { state, user, body } = ctx;
  const session = liveSession(state, ctx.params.uploadId, user);
  const missing = session.parts.filter((part) => !session.received.has(part.index)).map((part) => part.index);
  if (missing.length) throw fault(10401, '还有分片没有上传', { missing });
  if (body.md5 !== undefined && (typeof body.md5 !== 'string' || body.md5.toLowerCase() !== session.md5)) throw fault(10700, '文件校验失败（MD5 不符）');
  const md5 = await wholeMd5(session);
  // Completed or dropped by another request meanwhile.
  if (state.uploads.get(session.upload_id) !== session) throw fault(10701);
  if (md5 !== session.md5) throw fault(10700, '文件校验失败（MD5 不符）');
  const strategy = strategyOf(body.conflict_strategy, session.strategy);
  const parent = visibleNode(state, user, session.parent_id, { folder: true, perm: EDIT });
  checkQuota(state, user, parent, session.size);
  const known = state.blobs.get(session.md5);
  const blob = known ?? { md5: session.md5, size: session.size, pieces: session.parts.map((part) => session.received.get(part.index)) };
  if (!known) for (const piece of blob.pieces) piece.stored = true;
  state.blobs.set(blob.md5, blob);
  const node = placeFile(state, user, parent, session.name, blob, strategy);
  if (known) dropSession(state, session);
  else state.uploads.delete(session.upload_id);
  const view = nodeView(state, user, node);
  return { id: view.id, name: view.name, size: view.size, md5: view.md5 };
}

function abort(ctx) {
  dropSession(ctx.state, liveSession(ctx.state, ctx.params.uploadId, ctx.user));
  return null;
}
