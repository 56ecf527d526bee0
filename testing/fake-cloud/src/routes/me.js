// The user's preferences and notifications.

import { fault } from '../errors.js';
import { intParam, omit } from '../http.js';
import { page } from '../drive.js';
import { departmentName, departmentView, departmentsOf, orgMembers } from '../org.js';

const PREFERENCES = {
  density: (v) => v === 'compact' || v === 'comfortable',
  default_sort: (v) => ['name', 'size', 'mtime'].includes(v),
  double_click: (v) => v === 'preview' || v === 'download',
  upload_concurrency: (v) => Number.isInteger(v) && v >= 1 && v <= 8,
  home_preview: (v) => Number.isInteger(v) && v >= 4 && v <= 12,
  notify_share: (v) => typeof v === 'boolean',
  notify_comment: (v) => typeof v === 'boolean',
};

export function register(router) {
  router.add('GET', '/me/preferences', (ctx) => ({ ...ctx.user.preferences }));
  router.add('PATCH', '/me/preferences', updatePreferences);
  router.add('GET', '/notifications', list);
  router.add('POST', '/notifications/read-all', readAll);
  router.add('POST', '/notifications/clear-read', clearRead);
  router.add('POST', '/notifications/:id/read', read);
  router.add('DELETE', '/notifications/:id', remove, { body: 'none' });
  router.add('GET', '/users/search', searchUsers, { body: 'none' });
  router.add('GET', '/org/departments', (ctx) => ({ list: orgDepartments(ctx) }), { body: 'none' });
  router.add('GET', '/org/tree', orgTree, { body: 'none' });
}

function orgDepartments(ctx) {
  return ctx.user.has_org ? departmentsOf(ctx.state, ctx.user.tenant_id).map(departmentView) : [];
}

function orgTree(ctx) {
  const members = ctx.user.has_org ? orgMembers(ctx.state, ctx.user.tenant_id) : [];
  return { departments: orgDepartments(ctx), members: members.map((u) => ({ id: u.id, name: u.name, dept_ext_id: u.dept_ext_id })) };
}

// Whom a user may find: members of the same organisation, or, for a personal user, other
// personal users.
function searchRange(ctx) {
  const { state, user } = ctx;
  if (user.has_org) return orgMembers(state, user.tenant_id);
  return [...state.users.values()].filter((u) => !u.has_org && !u.disabled);
}

const maskedEmail = (u) => (u.email_verified ? u.email.replace(/^(.).*(@.*)$/, '$1***$2') : undefined);

// By name or staff number from two characters, or by a whole verified e-mail address. An empty
// query lists a few members of an organisation and nobody for a personal user.
function searchUsers(ctx) {
  const q = (ctx.query.get('q') ?? '').trim().toLowerCase();
  const limit = intParam(ctx.query, 'limit', 20, { min: 1, max: 100 });
  let users = searchRange(ctx);
  if (q.includes('@')) users = users.filter((u) => u.email_verified && u.email === q);
  else if ([...q].length >= 2) users = users.filter((u) => u.name.toLowerCase().includes(q) || u.external_user_id.toLowerCase().includes(q));
  else if (q !== '' || !ctx.user.has_org) users = [];
  return {
    list: users.slice(0, limit).map((u) => ({ id: u.id, name: u.name, department: departmentName(ctx.state, u), external_user_id: u.external_user_id, email: maskedEmail(u) })),
  };
}

// A user who switched a kind of notice off still gets the notification, already read: the
// switch stops new unread marks, not the record. The control API's notifications (`unmuted`) are
// placed as asked.
const NOTICE_SWITCH = { 'share.inbox': 'notify_share', 'comment.mention': 'notify_comment' };

export function addNotification(state, userId, { type, title = '', content = '', node_id = null, share_id = null, comment_id = null }, { unmuted = false } = {}) {
  const muted = !unmuted && state.users.get(userId)?.preferences[NOTICE_SWITCH[type]] === false;
  const note = { id: state.nextId(), user_id: userId, type, title, content, node_id, share_id, comment_id, invite_id: null, read: muted, created_at: state.iso() };
  state.notifications.set(note.id, note);
  state.emit([userId], 'notification.new', { id: note.id, type });
  return note;
}

function updatePreferences(ctx) {
  const { user, body } = ctx;
  for (const [key, value] of Object.entries(body)) {
    const valid = PREFERENCES[key];
    if (!valid) continue;
    if (value === null) delete user.preferences[key];
    else if (valid(value)) user.preferences[key] = value;
    else throw fault(10401, `${key} 的值不正确`);
  }
  return { ...user.preferences };
}

function view(note) {
  return omit(note, 'user_id');
}

function mine(ctx) {
  return [...ctx.state.notifications.values()].filter((note) => note.user_id === ctx.user.id);
}

function list(ctx) {
  const { query } = ctx;
  const all = mine(ctx);
  let notes = all;
  if (query.get('unread_only') === 'true' || query.get('unread_only') === '1') notes = notes.filter((note) => !note.read);
  if (query.get('type')) notes = notes.filter((note) => note.type === query.get('type'));
  notes.sort((a, b) => Number(a.read) - Number(b.read) || (a.id < b.id ? 1 : -1));
  const result = page(notes, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
  return { ...result, list: result.list.map(view), unread_count: all.filter((note) => !note.read).length };
}

function own(ctx) {
  const note = ctx.state.notifications.get(ctx.params.id);
  if (!note || note.user_id !== ctx.user.id) throw fault(10404);
  return note;
}

function read(ctx) {
  own(ctx).read = true;
  return null;
}

function readAll(ctx) {
  let updated = 0;
  for (const note of mine(ctx)) {
    if (!note.read) updated += 1;
    note.read = true;
  }
  return { updated };
}

function remove(ctx) {
  ctx.state.notifications.delete(own(ctx).id);
  return null;
}

function clearRead(ctx) {
  let deleted = 0;
  for (const note of mine(ctx)) {
    if (note.read) {
      ctx.state.notifications.delete(note.id);
      deleted += 1;
    }
  }
  return { deleted };
}
