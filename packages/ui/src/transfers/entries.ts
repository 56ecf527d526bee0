// The rows of the transfer drawer, built from the page's native downloads, its uploads and the
// service's task list, and the count of active transfers for the badges.

import {
  canCancelUpload,
  canPauseUpload,
  canResumeUpload,
  speedLabel,
  uploadFailed,
  uploadProgress,
  uploadShownBytes,
  type NativeDownload,
  type Task,
  type UploadTask,
} from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { uploadRunning, uploadState } from './uploadState';

/** Local rows travel as tasks of these types. */
export const LOCAL_ROW = { DOWNLOAD: 'download', UPLOAD: 'upload' } as const;

export const TASK_LABEL: Readonly<Record<string, string>> = {
  pack: '打包下载',
  copy: '创建副本',
  batch: '批量操作',
  trash_empty: '清空回收站',
};

export function taskLabel(type: string): string {
  return TASK_LABEL[type] ?? type;
}

export interface TransferEntry {
  /** A server task, or a local row carried as one. */
  task: Task;
  name: string;
  /** The server task id, or the local id of an upload or download. */
  localId: string;
  /** Direct download of a finished pack. */
  url?: string;
  stateLabel?: string;
  stateClass?: string;
  hint?: string;
  canPause: boolean;
  canResume: boolean;
  /** An upload that ended without its file. */
  canRetry?: boolean;
  canCancel?: boolean;
}

function downloadEntry(d: NativeDownload): TransferEntry {
  const known = d.totalBytes > 0;
  const progress = d.status === 'done' ? 100 : known ? Math.min(100, Math.round((d.receivedBytes / d.totalBytes) * 100)) : undefined;
  const running = d.status === 'in_progress';
  return {
    task: {
      task_id: d.id,
      type: LOCAL_ROW.DOWNLOAD,
      status: running ? TASK_STATUS.IN_PROGRESS : d.status === 'done' ? TASK_STATUS.DONE : TASK_STATUS.FAILED,
      progress,
      total: d.totalBytes,
      processed: d.receivedBytes,
      error_message: d.error,
    },
    name: d.name,
    localId: d.id,
    hint: running ? speedLabel(d.speedBps, true) : undefined,
    canPause: false,
    canResume: false,
  };
}

function uploadEntry(u: UploadTask): TransferEntry {
  const face = uploadState(u);
  const status =
    u.status === 'failed' || u.status === 'expired'
      ? TASK_STATUS.FAILED
      : u.status === 'done' || u.status === 'instant'
        ? TASK_STATUS.DONE
        : TASK_STATUS.IN_PROGRESS;
  return {
    task: {
      task_id: u.localId,
      type: LOCAL_ROW.UPLOAD,
      status,
      progress: uploadProgress(u),
      total: u.size,
      processed: uploadShownBytes(u),
      error_message: u.error,
    },
    name: u.name,
    localId: u.localId,
    stateLabel: face.label,
    stateClass: face.cls,
    hint: uploadRunning(u) ? speedLabel(u.speedBps, true) : undefined,
    canPause: canPauseUpload(u),
    canResume: canResumeUpload(u),
    canRetry: uploadFailed(u),
    canCancel: canCancelUpload(u),
  };
}

/** Native downloads first, then the page's uploads, then the server tasks; no entry has an address. */
export function buildTransferEntries(
  downloads: readonly NativeDownload[],
  uploads: readonly UploadTask[],
  tasks: readonly Task[],
): TransferEntry[] {
  return [
    ...downloads.map(downloadEntry),
    ...uploads.map(uploadEntry),
    ...tasks.map((task) => ({ task, name: taskLabel(task.type), localId: task.task_id, canPause: false, canResume: false })),
  ];
}

export function isActiveTask(task: Pick<Task, 'status'>): boolean {
  return task.status === TASK_STATUS.PENDING || task.status === TASK_STATUS.IN_PROGRESS;
}

/** Downloads in progress, uploads queued, hashing or uploading, and active server tasks. */
export function activeTransferCount(
  downloads: readonly NativeDownload[],
  uploads: readonly UploadTask[],
  tasks: readonly Task[],
): number {
  return (
    downloads.filter((d) => d.status === 'in_progress').length +
    uploads.filter((u) => u.status === 'queued' || uploadRunning(u)).length +
    tasks.filter(isActiveTask).length
  );
}
