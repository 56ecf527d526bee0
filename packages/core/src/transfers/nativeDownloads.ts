// Downloads handed to the IM client's native downloader. They are started from outside any view,
// so the list lives here and the drawer and the transfer page subscribe to the same one. It is
// never stored: a reload forgets it.

import type { NativeDownloadTracker } from '../runtime/downloads';
import { pushSpeed, type SpeedWindow } from './speed';

export type NativeDownloadStatus = 'in_progress' | 'done' | 'failed';

export interface NativeDownload {
  id: string;
  name: string;
  status: NativeDownloadStatus;
  receivedBytes: number;
  /** -1 while the size is unknown. */
  totalBytes: number;
  error?: string;
  speedBps?: number;
}

type Listener = (list: readonly NativeDownload[]) => void;

let list: readonly NativeDownload[] = [];
let sequence = 0;
const windows = new Map<string, SpeedWindow>();
const listeners = new Set<Listener>();

function publish(next: readonly NativeDownload[]): void {
  list = next;
  for (const listener of [...listeners]) listener(list);
}

function patch(id: string, change: (row: NativeDownload) => NativeDownload | null): void {
  const at = list.findIndex((row) => row.id === id);
  if (at < 0) return;
  const next = change(list[at]);
  if (!next) return;
  const copy = [...list];
  copy[at] = next;
  publish(copy);
}

export function subscribeNativeDownloads(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function getNativeDownloads(): readonly NativeDownload[] {
  return list;
}

export function beginNativeDownload(name: string, now: number = Date.now()): string {
  const id = `dl-${now}-${++sequence}`;
  publish([{ id, name, status: 'in_progress', receivedBytes: 0, totalBytes: -1 }, ...list]);
  return id;
}

/**
 * Unknown and finished rows are left alone, and a report that changes nothing a row shows (the
 * counts and the speed) publishes nothing: every subscriber would draw the same row again.
 */
export function noteNativeProgress(id: string, received: number, total: number, now: number = Date.now()): void {
  patch(id, (row) => {
    if (row.status !== 'in_progress') return null;
    const window = pushSpeed(windows.get(id), received, now);
    windows.set(id, window);
    if (row.receivedBytes === received && row.totalBytes === total && row.speedBps === window.bps) return null;
    return { ...row, receivedBytes: received, totalBytes: total, speedBps: window.bps };
  });
}

export function finishNativeDownload(id: string): void {
  windows.delete(id);
  patch(id, (row) => ({
    ...row,
    status: 'done',
    receivedBytes: row.totalBytes >= 0 ? row.totalBytes : row.receivedBytes,
  }));
}

export function failNativeDownload(id: string, error: string): void {
  windows.delete(id);
  patch(id, (row) => ({ ...row, status: 'failed', error }));
}

/** A download the user cancelled disappears. */
export function removeNativeDownload(id: string): void {
  windows.delete(id);
  if (!list.some((row) => row.id === id)) return;
  publish(list.filter((row) => row.id !== id));
}

export function clearFinishedNativeDownloads(): void {
  for (const row of list) if (row.status !== 'in_progress') windows.delete(row.id);
  publish(list.filter((row) => row.status === 'in_progress'));
}

/** Installed with `setNativeDownloadTracker` by the interface, so that started downloads show here. */
export const nativeDownloadTracker: NativeDownloadTracker = {
  begin: (name) => beginNativeDownload(name),
  progress: (id, received, total) => noteNativeProgress(id, received, total),
  finish: finishNativeDownload,
  fail: failNativeDownload,
  remove: removeNativeDownload,
};
