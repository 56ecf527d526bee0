// What a task allows, how far it is, and how failures read and whether they may be retried.

import { ERRORS } from '@harbex/shared';
import { percent } from '../format';
import { ApiError, NetworkError } from '../http';
import type { UploadTask } from './types';

export const UPLOAD_MESSAGES = {
  SEND_FAILED: '发送失败',
  RESUMABLE: '发送失败，可继续',
  EXPIRED: '上传已超过 24 小时，请重新上传',
  NO_UPLOAD_ID: '服务端未返回 upload_id',
  LOST: '上传任务已丢失',
  NOT_PAUSED: '任务不在暂停中',
  PICK_AGAIN: '请重新选择原来的文件',
  MISMATCH: '文件名或大小不一致，请选择原来的文件',
  OTHER_CONTENT: '不是原来的文件，请重新上传',
  BAD_PATH: '路径不合法',
  UNNAMED: '未命名',
} as const;

export const noPartUrl = (index: number) => `未取得分片 ${index} 的上传地址`;

const FINISHED = new Set(['done', 'failed', 'instant', 'expired']);
const PAUSABLE = new Set(['queued', 'hashing', 'uploading']);

export function isDone(task: Pick<UploadTask, 'status'>): boolean {
  return FINISHED.has(task.status);
}

export function canPauseUpload(task: Pick<UploadTask, 'status'>): boolean {
  return PAUSABLE.has(task.status);
}

export function canResumeUpload(task: Pick<UploadTask, 'status'>): boolean {
  return task.status === 'paused';
}

/** Ended without the file: the row offers 重试. */
export function uploadFailed(task: Pick<UploadTask, 'status'>): boolean {
  return task.status === 'failed' || task.status === 'expired';
}

/** Not finished, whatever step it is at: the row offers 取消. */
export function canCancelUpload(task: Pick<UploadTask, 'status'>): boolean {
  return !isDone(task);
}

/**
 * Paused, or ended without the file: a retry goes on from the parts the service still holds
 * (none, once the session has expired).
 */
export function canRetryUpload(task: Pick<UploadTask, 'status'>): boolean {
  return task.status === 'paused' || task.status === 'failed' || task.status === 'expired';
}

/** The bytes a row shows: those read so far while hashing, else those the service holds. */
export function uploadShownBytes(task: Pick<UploadTask, 'status' | 'loaded' | 'hashed'>): number {
  return task.status === 'hashing' ? (task.hashed ?? 0) : task.loaded;
}

/** Hashing a large file takes a while: its reading moves the bar, so the upload never looks stuck. */
export function uploadProgress(task: Pick<UploadTask, 'status' | 'loaded' | 'size' | 'hashed'>): number {
  if (task.status === 'done' || task.status === 'instant') return 100;
  return percent(uploadShownBytes(task), task.size);
}

/** The current time in milliseconds, "-" and six random base-36 characters. */
export function newLocalId(now: number = Date.now()): string {
  let tail = '';
  while (tail.length < 6) tail += Math.floor(Math.random() * 36).toString(36);
  return `${now}-${tail}`;
}

const TRANSPORT_MESSAGES = new Set(['Load failed', 'Failed to fetch', UPLOAD_MESSAGES.SEND_FAILED]);

function isAbort(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

export function isUploadSessionGone(error: unknown): boolean {
  return error instanceof ApiError && error.code === ERRORS.UPLOAD_SESSION.code;
}

/** A failure after which the parts the service holds are still good. */
export function isRetryableUploadError(error: unknown): boolean {
  if (error instanceof NetworkError || isAbort(error)) return true;
  if (error instanceof ApiError) return error.retryable;
  return error instanceof Error && TRANSPORT_MESSAGES.has(error.message);
}

export function uploadErrorText(error: unknown): string {
  if (error instanceof NetworkError) return UPLOAD_MESSAGES.SEND_FAILED;
  if (error instanceof Error) {
    if (error.message === 'Load failed' || error.message === 'Failed to fetch') return UPLOAD_MESSAGES.SEND_FAILED;
    return error.message || UPLOAD_MESSAGES.SEND_FAILED;
  }
  return UPLOAD_MESSAGES.SEND_FAILED;
}
