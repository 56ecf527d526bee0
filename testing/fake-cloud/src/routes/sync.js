// The desktop sync drive's own records: which devices paused sync, and the conflicts they
// reported and how each was resolved.

import { fault } from '../errors.js';
import { omit } from '../http.js';

const ACTIONS = new Set(['keep_local', 'keep_remote', 'keep_both', 'manual_merge']);

export function register(router) {
  router.add('POST', '/sync/pause', (ctx) => setPaused(ctx, true));
  router.add('POST', '/sync/resume', (ctx) => setPaused(ctx, false));
  router.add('GET', '/sync/conflicts', (ctx) => ({ list: [...ctx.state.syncConflicts.values()].filter((c) => c.user_id === ctx.user.id).map(view) }));
  router.add('POST', '/sync/conflicts', report);
  router.add('POST', '/sync/conflicts/:id/resolve', resolve);
}

function nonEmpty(body, key) {
  const value = body[key];
  if (typeof value !== 'string' || value.trim() === '') throw fault(10401, `${key} 不能为空`);
  return value;
}

function setPaused(ctx, paused) {
  const { state, user, body } = ctx;
  const deviceId = nonEmpty(body, 'device_id');
  state.syncDevices.set(`${user.id}:${deviceId}`, { user_id: user.id, device_id: deviceId, paused, at: state.iso() });
  state.emit([user.id], 'sync.changed', { device_id: deviceId, paused });
  return { device_id: deviceId, paused };
}

function view(conflict) {
  return omit(conflict, 'user_id');
}

function report(ctx) {
  const { state, user, body } = ctx;
  const conflict = {
    id: state.nextId(),
    user_id: user.id,
    node_id: nonEmpty(body, 'node_id'),
    local_copy_key: nonEmpty(body, 'local_copy_key'),
    status: 'open',
    action: null,
    created_at: state.iso(),
    resolved_at: null,
  };
  state.syncConflicts.set(conflict.id, conflict);
  return view(conflict);
}

// Resolving again with the same choice is answered as before; another choice is refused.
function resolve(ctx) {
  const { state, user, body } = ctx;
  const conflict = state.syncConflicts.get(ctx.params.id);
  if (!conflict || conflict.user_id !== user.id) throw fault(10404);
  if (!ACTIONS.has(body.action)) throw fault(10401, 'action 不正确');
  if (conflict.status === 'resolved' && conflict.action !== body.action) throw fault(10401, '这条冲突已经处理过');
  conflict.status = 'resolved';
  conflict.action = body.action;
  conflict.resolved_at ??= state.iso();
  return view(conflict);
}
