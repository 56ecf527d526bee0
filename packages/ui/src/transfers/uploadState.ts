// How an upload reads in the transfer lists.

import type { UploadTask } from '@harbex/core';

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
