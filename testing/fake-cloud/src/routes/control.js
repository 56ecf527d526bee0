// The control API for tests, under /__fake/: reset, injected faults, the request log, settings
// and the clock, accounts, mail codes, releases, notifications and realtime events, and direct
// views of the stored files. It is never logged and never subject to injected faults.

import { randomBytes } from 'node:crypto';
import { fault } from '../errors.js';
import { omit } from '../http.js';
import { blobBytes } from '../blobs.js';
import { FOLDER, createNode, folderKey, liveChild, nodeEvent, personalRoot, rawChildren } from '../drive.js';
import { describeRule, makeRule } from '../faults.js';
import { putFile, storeBytes } from '../seed.js';
import { publishRelease } from './release.js';
import { addNotification } from './me.js';
import { archiveCurrent } from './nodes.js';
import { addInvite } from './lists.js';
import { orgMembers, setDepartments } from '../org.js';
import { TENANT_ID } from '../seed.js';

const CONFIG_KEYS = {
  access_ttl_seconds: ['accessTtlMs', 1000],
  refresh_ttl_seconds: ['refreshTtlMs', 1000],
  upload_session_ttl_seconds: ['uploadSessionTtlMs', 1000],
  signed_url_ttl_seconds: ['signedUrlTtlMs', 1000],
  long_poll_ms: ['longPollMs', 1],
  lock_after_failures: ['lockAfterFailures', 1],
  realtime: ['realtime'],
  registration_enabled: ['registrationEnabled'],
  mail_ready: ['mailReady'],
  captcha_always: ['captchaAlways'],
  trash_empty_ms: ['trashEmptyMs', 1],
  trash_empty_fails: ['trashEmptyFails'],
};

const USER_FIELDS = ['must_change_pwd', 'disabled', 'has_org', 'quota_limit', 'quota_status', 'role', 'email_verified', 'department', 'dept_ext_id', 'name', 'external_user_id', 'allow_pull'];
// The tenant's switches for one user, as the signed-in record reports them.
const SWITCH_FIELDS = ['office_preview', 'office_edit', 'ai_qa', 'file_watermark', 'screen_watermark'];

export function register(router) {
  const add = (method, path, handler, options = {}) => router.add(method, `//__fake${path}`, handler, { auth: 'none', ...options });
  add('GET', '/health', (ctx) => ({ ok: true, origin: ctx.state.publicOrigin }), { body: 'none' });
  add('POST', '/reset', reset);
  add('GET', '/log', log, { body: 'none' });
  add('DELETE', '/log', (ctx) => ((ctx.state.log = []), null), { body: 'none' });
  add('POST', '/fail', addRule);
  add('GET', '/fail', (ctx) => ({ list: ctx.state.failRules.map(describeRule) }), { body: 'none' });
  add('DELETE', '/fail', (ctx) => ((ctx.state.failRules = []), null), { body: 'none' });
  add('POST', '/config', config);
  add('POST', '/clock', clock);
  add('POST', '/expire-tokens', (ctx) => (ctx.state.expireAccessTokens(ctx.body.email ? userOf(ctx).id : null), null));
  add('POST', '/users', createUser);
  add('POST', '/org', setOrg);
  add('PATCH', '/users', updateUser);
  add('GET', '/mail', (ctx) => ({ list: ctx.state.mail.filter((m) => !ctx.query.get('email') || m.to === ctx.query.get('email').toLowerCase()).map((m) => omit(m, 'atMs')) }), { body: 'none' });
  add('GET', '/captcha/:id', (ctx) => ({ answer: ctx.state.captchas.get(ctx.params.id)?.answer ?? null }), { body: 'none' });
  add('POST', '/release', (ctx) => publishRelease(ctx.state, ctx.body));
  add('DELETE', '/release', (ctx) => ((ctx.state.releases = []), null), { body: 'none' });
  add('POST', '/notify', notify);
  add('POST', '/invite', (ctx) => addInvite(ctx.state, { ...ctx.body, user: userOf(ctx) }));
  add('POST', '/event', (ctx) => (ctx.state.emit([userOf(ctx).id], text(ctx.body.event, 'event'), ctx.body.data ?? {}), null));
  add('POST', '/event/seq', (ctx) => (ctx.state.advanceEvents(userOf(ctx).id, Math.max(0, Math.floor(Number(ctx.body.seq) || 0))), null));
  add('POST', '/ws/drop', (ctx) => (ctx.state.realtimeHub?.dropAll(), null));
  add('GET', '/tree', tree, { body: 'none' });
  add('POST', '/files', seedFile);
  add('GET', '/content/:id', content, { body: 'none' });
  add('GET', '/sync', sync, { body: 'none' });
  add('POST', '/grant', grant);
  add('GET', '/uploads', (ctx) => ({ list: [...ctx.state.uploads.values()].map((s) => ({ upload_id: s.upload_id, name: s.name, size: s.size, md5: s.md5, received: [...s.received.keys()].sort((a, b) => a - b) })) }), { body: 'none' });
}

function text(value, key) {
  if (typeof value !== 'string' || value === '') throw fault(10401, `${key} is required`);
  return value;
}

function userOf(ctx, email = ctx.body.email ?? ctx.query.get('email')) {
  const user = ctx.state.userByEmail(email ?? '');
  if (!user) throw fault(10404, `no user ${email}`);
  return user;
}

function reset(ctx) {
  ctx.state.reset();
  ctx.state.realtimeHub?.dropAll();
  return { ok: true };
}

function log(ctx) {
  const since = Number(ctx.query.get('since') ?? 0);
  const prefix = ctx.query.get('path') ?? '';
  return { list: ctx.state.log.filter((entry) => entry.seq > since && entry.path.startsWith(prefix)) };
}

function addRule(ctx) {
  let rule;
  try {
    rule = makeRule(ctx.body, `rule-${ctx.state.nextId()}`);
  } catch (error) {
    throw fault(10401, error.message);
  }
  ctx.state.failRules.push(rule);
  return describeRule(rule);
}

function config(ctx) {
  const { state, body } = ctx;
  for (const [key, value] of Object.entries(body)) {
    const known = CONFIG_KEYS[key];
    if (!known) throw fault(10401, `unknown setting ${key}`);
    const [field, scale] = known;
    state.config[field] = scale ? Number(value) * scale : Boolean(value);
  }
  return state.config;
}

function clock(ctx) {
  const advance = Number(ctx.body.advance_ms ?? 0);
  if (!Number.isFinite(advance) || advance < 0) throw fault(10401, 'advance_ms must be a non-negative number');
  ctx.state.clockOffsetMs += advance;
  return { now: ctx.state.iso() };
}

function userSummary(user) {
  return { id: user.id, email: user.email, name: user.name, must_change_pwd: user.must_change_pwd, has_org: user.has_org, disabled: user.disabled };
}

function createUser(ctx) {
  const { body } = ctx;
  const user = ctx.state.createUser({ email: text(body.email, 'email'), password: text(body.password, 'password'), name: body.name });
  for (const key of [...USER_FIELDS, ...SWITCH_FIELDS]) if (key in body) user[key] = body[key];
  return userSummary(user);
}

function updateUser(ctx) {
  const user = userOf(ctx);
  for (const key of [...USER_FIELDS, ...SWITCH_FIELDS]) if (key in ctx.body) user[key] = ctx.body[key];
  if (typeof ctx.body.password === 'string') ctx.state.setPassword(user, ctx.body.password);
  // An empty new address leaves the account signed in but without one, as an IM account starts.
  if (typeof ctx.body.new_email === 'string') {
    const next = ctx.body.new_email.trim().toLowerCase();
    if (next !== '' && ctx.state.userByEmail(next)) throw fault(11505);
    user.email = next;
  }
  return userSummary(user);
}

// Sets a tenant's organisation: `departments` replaces its department list; each of `members`
// ({email, dept_ext_id, name?, password?, department?}) is placed in a department, and an account
// that does not exist yet is created (without a password it cannot sign in, which keeps large
// organisations cheap to build).
function setOrg(ctx) {
  const { state, body } = ctx;
  const tenantId = body.tenant_id === undefined ? TENANT_ID : text(String(body.tenant_id), 'tenant_id');
  if (body.departments !== undefined) setDepartments(state, tenantId, body.departments);
  if (body.members !== undefined && !Array.isArray(body.members)) throw fault(10401, 'members must be a list');
  for (const member of body.members ?? []) {
    const email = text(member?.email, 'email');
    let user = state.userByEmail(email);
    if (!user) {
      const password = member.password === undefined ? undefined : text(member.password, 'password');
      user = state.createUser({ email, password, name: member.name, tenant_id: tenantId });
    } else if (typeof member.name === 'string' && member.name.trim()) {
      user.name = member.name.trim();
    }
    if (user.tenant_id !== tenantId) throw fault(10401, `${email} belongs to another tenant`);
    user.has_org = true;
    user.dept_ext_id = typeof member.dept_ext_id === 'string' ? member.dept_ext_id : '';
    if ('department' in member) user.department = member.department ?? null;
  }
  const members = orgMembers(state, tenantId);
  state.emit(members.map((u) => u.id), 'org.changed', {});
  return { departments: state.departments.filter((d) => d.tenant_id === tenantId).length, members: members.length };
}

function notify(ctx) {
  const user = userOf(ctx);
  const note = addNotification(ctx.state, user.id, { ...ctx.body, type: text(ctx.body.type, 'type') }, { unmuted: true });
  if (note.type === 'share.inbox') ctx.state.emit([user.id], 'share.inbox', { share_id: note.share_id ?? '', node_id: note.node_id ?? '', sender: '', count: 1 });
  return note;
}

// The folder a control call addresses: the user's personal root, or a team space's root by name.
function rootFor(ctx, user) {
  const spaceName = ctx.body.space ?? ctx.query.get('space');
  if (!spaceName) return personalRoot(user);
  const space = [...ctx.state.spaces.values()].find((s) => s.name === spaceName);
  if (!space) throw fault(10404, `no space ${spaceName}`);
  return ctx.state.nodes.get(space.root_node_id);
}

function tree(ctx) {
  const { state } = ctx;
  const user = userOf(ctx);
  const out = [];
  const walk = (folder, prefix) => {
    for (const node of rawChildren(state, folderKey(folder)).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = `${prefix}/${node.name}`;
      out.push({ path, id: node.id, node_type: node.node_type, size: node.size, md5: node.md5, trashed: Boolean(node.trashed_at), versions: node.versions.length });
      if (node.node_type === FOLDER) walk(node, path);
    }
  };
  walk(rootFor(ctx, user), '');
  return { list: out };
}

// Creates a file at a slash-separated path (folders made as needed), from `content` text,
// `content_base64`, or `size` random bytes. An existing file at the path is replaced; with
// `version: true` its old content is archived as a version first, as an upload over it would.
function seedFile(ctx) {
  const { state, body } = ctx;
  const user = userOf(ctx);
  const names = text(body.path, 'path').split('/').filter(Boolean);
  if (names.length === 0) throw fault(10401, 'path is empty');
  let folder = rootFor(ctx, user);
  for (const name of names.slice(0, -1)) {
    folder = liveChild(state, folderKey(folder), name) ?? createNode(state, { parent: folder, name, node_type: FOLDER, creator: user });
  }
  let bytes;
  if (body.content_base64 !== undefined) bytes = Buffer.from(String(body.content_base64), 'base64');
  else if (body.content !== undefined) bytes = Buffer.from(String(body.content));
  else bytes = randomBytes(Number(body.size ?? 0));
  const name = names[names.length - 1];
  const existing = liveChild(state, folderKey(folder), name);
  if (existing) {
    const blob = storeBytes(state, bytes);
    if (body.version === true) {
      archiveCurrent(state, existing);
      existing.current_ver = existing.versions.length + 1;
    }
    Object.assign(existing, { size: blob.size, md5: blob.md5, mtime: state.iso() });
    nodeEvent(state, 'node.updated', existing);
    return { id: existing.id, size: blob.size, md5: blob.md5 };
  }
  const node = putFile(state, folder, name, bytes, user);
  nodeEvent(state, 'node.created', node);
  return { id: node.id, size: node.size, md5: node.md5, parent_id: node.parent_id };
}

async function content(ctx) {
  const node = ctx.state.nodes.get(ctx.params.id);
  const blob = node && ctx.state.blobs.get(node.md5);
  if (!blob) throw fault(10404);
  const bytes = await blobBytes(blob);
  ctx.res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bytes.length, 'x-md5': blob.md5 });
  ctx.res.end(bytes);
}

function sync(ctx) {
  const { state } = ctx;
  return {
    devices: [...state.devices.values()],
    paused: [...state.syncDevices.values()],
    conflicts: [...state.syncConflicts.values()],
  };
}

// Gives a user a node (a file or folder of someone else's) with the chosen permission bits, as a
// collaborator would have it; 0 takes it away again.
function grant(ctx) {
  const { state, body } = ctx;
  const user = userOf(ctx);
  const node = state.nodes.get(text(String(body.node_id ?? ''), 'node_id'));
  if (!node) throw fault(10404, `no node ${body.node_id}`);
  const perm = Number(body.perm);
  if (!Number.isInteger(perm) || perm < 0 || perm > 31) throw fault(10401, 'perm must be 0..31');
  node.grants = { ...node.grants, [user.id]: perm };
  return { node_id: node.id, user_id: user.id, perm };
}
