// Downloads the desktop shell saves for the page: the web view's own downloader does the work,
// and the shell reports each download as the DOM event "harbex-download". They join the same
// download rows as the IM client's, and each end or failure deserves a word to the user.

import { beginNativeDownload, failNativeDownload, finishNativeDownload, getNativeDownloads, noteNativeProgress } from './nativeDownloads';

export const SHELL_DOWNLOAD_EVENT = 'harbex-download';

export interface ShellDownloadReport {
  /** The shell's own number for the download, counting up in its process. */
  id: number;
  name: string;
  state: 'in_progress' | 'done' | 'failed';
  received: number;
  /** -1 while the size is unknown. */
  total: number;
  message?: string;
}

export interface ShellDownloadNotice {
  text: string;
  kind: 'ok' | 'err';
}

const STATES = new Set(['in_progress', 'done', 'failed']);
const count = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The event's detail when it is a report the shell sends; anything else is ignored. */
export function readShellDownload(detail: unknown): ShellDownloadReport | null {
  if (!detail || typeof detail !== 'object') return null;
  const d = detail as Record<string, unknown>;
  if (!count(d.id) || typeof d.name !== 'string' || !d.name || typeof d.state !== 'string' || !STATES.has(d.state)) return null;
  if (!count(d.received) || d.received < 0 || !count(d.total)) return null;
  return {
    id: d.id,
    name: d.name,
    state: d.state as ShellDownloadReport['state'],
    received: d.received,
    total: d.total >= 0 ? d.total : -1,
    message: typeof d.message === 'string' && d.message ? d.message : undefined,
  };
}

export const DOWNLOAD_FAILED = '下载失败';
export const downloadedText = (name: string) => `已下载：${name}`;

// The shell's number of each download -> its row. A page reload forgets both.
const rows = new Map<number, string>();

/** Applies one report to the download rows; answers what to tell the user, or null. */
export function applyShellDownload(report: ShellDownloadReport): ShellDownloadNotice | null {
  let id = rows.get(report.id);
  if (id === undefined || !getNativeDownloads().some((row) => row.id === id)) {
    id = beginNativeDownload(report.name);
    rows.set(report.id, id);
  }
  const row = getNativeDownloads().find((r) => r.id === id);
  if (!row || row.status !== 'in_progress') return null; // told already
  noteNativeProgress(id, report.received, report.total);
  if (report.state === 'done') {
    finishNativeDownload(id);
    return { text: downloadedText(report.name), kind: 'ok' };
  }
  if (report.state === 'failed') {
    const text = report.message ?? DOWNLOAD_FAILED;
    failNativeDownload(id, text);
    return { text, kind: 'err' };
  }
  return null;
}
