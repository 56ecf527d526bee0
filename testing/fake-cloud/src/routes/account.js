// The signed-in user's own picture and e-mail binding: the picture upload (multipart, at most
// 2 MiB) and the stored picture served back, and binding an address to an account that has none,
// which asks for a confirmation (11522, with a preview) when the address already owns a personal
// drive, and folds that drive into the account once confirmed.

import { fault } from '../errors.js';
import { readBody } from '../http.js';
import { FILE, FOLDER, folderKey, freeName, isTrashed, moveNode, nodeEvent, personalRoot, quotaUsed, rawChildren } from '../drive.js';
import { checkEmail, checkPolicy, findCode, text } from './auth.js';

export const AVATAR_LIMIT = 2 * 1024 * 1024;
const AVATAR_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);
// Room for the multipart framing around a picture at the limit.
const FORM_SLACK = 64 * 1024;
const PREVIEW_ITEMS = 20;

export function register(router) {
  router.add('POST', '/auth/me/avatar', uploadAvatar, { body: 'none' });
  router.add('GET', '/avatars/:id', serveAvatar, { auth: 'none', body: 'none' });
  router.add('POST', '/auth/email/bind', bindEmail);
}

async function uploadAvatar(ctx) {
  const { state, req, user } = ctx;
  const type = req.headers['content-type'] ?? '';
  if (!type.startsWith('multipart/form-data')) throw fault(10401, '请用表单上传头像');
  let raw;
  try {
    raw = await readBody(req, AVATAR_LIMIT + FORM_SLACK);
  } catch {
    throw fault(10401, '头像不能超过 2MB');
  }
  let file;
  try {
    file = (await new Response(raw, { headers: { 'content-type': type } }).formData()).get('file');
  } catch {
    throw fault(10401, '表单格式不正确');
  }
  if (!file || typeof file === 'string') throw fault(10401, '没有收到头像文件');
  if (file.size > AVATAR_LIMIT) throw fault(10401, '头像不能超过 2MB');
  if (!AVATAR_TYPES.has(file.type)) throw fault(10401, '头像只能是 PNG、JPEG、GIF 或 WebP 图片');
  const version = (state.avatars.get(user.id)?.version ?? 0) + 1;
  state.avatars.set(user.id, { bytes: Buffer.from(await file.arrayBuffer()), type: file.type, version });
  user.custom_avatar_url = `/avatars/${user.id}?v=${version}`;
  return { avatar_url: user.custom_avatar_url };
}

function serveAvatar(ctx) {
  const stored = ctx.state.avatars.get(ctx.params.id);
  if (!stored) throw fault(10404);
  ctx.res.writeHead(200, { 'content-type': stored.type, 'content-length': stored.bytes.length, 'cache-control': 'no-cache' });
  ctx.res.end(stored.bytes);
}

// Every item of a personal drive, trashed ones included, with its path from the drive's root.
function driveItems(state, owner) {
  const out = [];
  const walk = (key, prefix) => {
    for (const node of rawChildren(state, key).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = `${prefix}/${node.name}`;
      out.push({ name: node.name, path, folder: node.node_type === FOLDER, size: node.node_type === FILE ? node.size : 0, trash: isTrashed(state, node), updated_at: node.mtime });
      if (node.node_type === FOLDER) walk(node.id, path);
    }
  };
  walk(folderKey(personalRoot(owner)), '');
  return out;
}

// The drive's top items move under the binding account's root (renamed on a clash); the old
// account is closed, so the address now signs in to the binding account alone.
function foldDrive(state, owner, user) {
  const target = personalRoot(user);
  for (const node of rawChildren(state, folderKey(personalRoot(owner)))) {
    moveNode(state, node, target, freeName(state, folderKey(target), node.name, node.node_type));
    nodeEvent(state, 'node.created', node);
  }
  owner.email = '';
  owner.disabled = true;
  state.endUserSessions(owner.id);
}

function bindEmail(ctx) {
  const { state, body, user } = ctx;
  if ((user.email ?? '') !== '') throw fault(10401, '账号已绑定邮箱');
  const email = text(body, 'email').trim().toLowerCase();
  const password = text(body, 'password');
  checkEmail(email);
  // The code stays valid through the merge question: the confirmation sends it again.
  const code = findCode(state, email, 'bind', text(body, 'code').trim());
  checkPolicy(password);
  const owner = state.userByEmail(email);
  if (owner && owner.id !== user.id) {
    // Only a personal drive can be folded in; an organisation's account keeps its address.
    if (owner.has_org !== false) throw fault(11505);
    if (body.confirm !== true) {
      const items = driveItems(state, owner);
      throw fault(11522, '这个邮箱已有个人盘，绑定后其中的内容会并入当前账号', {
        email,
        count: items.length,
        used_bytes: quotaUsed(state, owner),
        truncated: items.length > PREVIEW_ITEMS,
        items: items.slice(0, PREVIEW_ITEMS),
      });
    }
    foldDrive(state, owner, user);
  }
  code.used = true;
  user.email = email;
  user.email_verified = true;
  state.setPassword(user, password);
  return { ok: true };
}
