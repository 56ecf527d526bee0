// Server-side tasks the user sees in the transfer centre: copies, batch operations, emptying the
// trash and archive packs.

import { fault } from '../errors.js';
import { intParam, omit } from '../http.js';
import { page } from '../drive.js';

export function register(router) {
  router.add('GET', '/tasks', list);
  router.add('DELETE', '/tasks/:taskId', remove, { body: 'none' });
  router.add('DELETE', '/tasks', clearFinished, { body: 'none' });
}

export function newTask(state, user, type, total, extra = {}) {
  const task = {
    task_id: state.nextId(),
    type,
    status: 'pending',
    progress: 0,
    total,
    processed: 0,
    created_at: state.iso(),
    owner: user.id,
    ...extra,
  };
  state.tasks.set(task.task_id, task);
  return task;
}

export function finishTask(state, task, status = 'done') {
  task.status = status;
  task.progress = 100;
  task.processed = task.total;
  task.finished_at = state.iso();
  state.emit([task.owner], 'task.progress', { task_id: task.task_id, status });
}

export function finishedTask(state, user, type, total) {
  const task = newTask(state, user, type, total);
  finishTask(state, task);
  return taskView(task);
}

export function taskView(task) {
  return omit(task, 'owner', 'pack');
}

function settled(task) {
  return task.status === 'done' || task.status === 'failed';
}

function ownTask(state, user, id) {
  const task = state.tasks.get(id);
  if (!task || task.owner !== user.id) throw fault(10404);
  return task;
}

function list(ctx) {
  const { state, user, query } = ctx;
  let tasks = [...state.tasks.values()].filter((task) => task.owner === user.id);
  if (query.get('type')) tasks = tasks.filter((task) => task.type === query.get('type'));
  if (query.get('status')) tasks = tasks.filter((task) => task.status === query.get('status'));
  tasks.sort((a, b) => (a.task_id < b.task_id ? 1 : -1));
  const result = page(tasks, intParam(query, 'page', 1, { min: 1 }), intParam(query, 'page_size', 20, { min: 1, max: 200 }));
  return { ...result, list: result.list.map(taskView) };
}

function remove(ctx) {
  const task = ownTask(ctx.state, ctx.user, ctx.params.taskId);
  if (!settled(task)) throw fault(10802);
  ctx.state.tasks.delete(task.task_id);
  return { deleted: true };
}

function clearFinished(ctx) {
  let deleted = 0;
  for (const task of [...ctx.state.tasks.values()]) {
    if (task.owner === ctx.user.id && settled(task)) {
      ctx.state.tasks.delete(task.task_id);
      deleted += 1;
    }
  }
  return { deleted };
}
