// How an upload reads in the transfer lists.

import { canCancelUpload, canPauseUpload, canResumeUpload, uploadFailed, type UploadTask } from '@harbex/core';

export interface StateFace {
  label: string;
  /** Style class of the state chip: "err", "ok", "paused", "wait" or "run". */
  cls: string;
}

const FACES: Record<UploadTask['status'], StateFace> = {
  failed: { label: '失败', cls: 'err' },
  expired: { label: '已过期', cls: 'err' },
  done: { label: '已完成', cls: 'ok' },
  instant: { label: '已完成', cls: 'ok' },
  paused: { label: '已暂停', cls: 'paused' },
  queued: { label: '排队中', cls: 'wait' },
  hashing: { label: '计算中', cls: 'run' },
  uploading: { label: '上传中', cls: 'run' },
};

export function uploadState(task: Pick<UploadTask, 'status'>): StateFace {
  return FACES[task.status] ?? { label: task.status, cls: 'wait' };
}

/** Hashing and uploading move; the other states stand still. */
export function uploadRunning(task: Pick<UploadTask, 'status'>): boolean {
  return task.status === 'hashing' || task.status === 'uploading';
}

export type UploadActionKind = 'pause' | 'resume' | 'retry' | 'cancel';

export interface UploadRowAction {
  kind: UploadActionKind;
  label: string;
}

/**
 * What an upload's row offers at its step: 暂停 while it moves or waits, 继续 once paused, 重试
 * once it ended without its file, and 取消 until it finishes, hashing included.
 */
export function uploadActions(task: Pick<UploadTask, 'status'>): UploadRowAction[] {
  const actions: UploadRowAction[] = [];
  if (canPauseUpload(task)) actions.push({ kind: 'pause', label: '暂停' });
  if (canResumeUpload(task)) actions.push({ kind: 'resume', label: '继续' });
  if (uploadFailed(task)) actions.push({ kind: 'retry', label: '重试' });
  if (canCancelUpload(task)) actions.push({ kind: 'cancel', label: '取消' });
  return actions;
}
