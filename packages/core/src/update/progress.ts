// The installer's progress as the page shows it: which events count, the install button's label,
// the corner notice's text, and the "later" memory of one release for the page session.

import { formatBytes } from '../format';
import type { UpdateCheck, UpdateProgress } from '../shell';

export const UPDATE_PHASES = ['download', 'verify', 'open', 'error'] as const;
export type UpdatePhase = (typeof UPDATE_PHASES)[number];

/** A progress event the page trusts: a known phase and a numeric byte count. */
export interface ValidUpdateProgress extends UpdateProgress {
  phase: UpdatePhase;
  received: number;
  total?: number;
}

export function readUpdateProgress(detail: unknown): ValidUpdateProgress | null {
  if (!detail || typeof detail !== 'object') return null;
  const d = detail as UpdateProgress;
  if (!(UPDATE_PHASES as readonly string[]).includes(d.phase)) return null;
  if (typeof d.received !== 'number' || Number.isNaN(d.received)) return null;
  return d as ValidUpdateProgress;
}

function knownTotal(p: UpdateProgress): number | null {
  return typeof p.total === 'number' && p.total > 0 ? p.total : null;
}

/** The integer part of received × 100 / total, at most 100; null without a known total. */
export function updatePercent(p: UpdateProgress | null | undefined): number | null {
  if (!p) return null;
  const total = knownTotal(p);
  if (total === null) return null;
  return Math.min(100, Math.floor(((p.received ?? 0) * 100) / total));
}

export function updateProgressLabel(progress: UpdateProgress | null | undefined, busy: boolean): string {
  if (!busy) return '下载并安装';
  const phase = progress?.phase;
  if (phase === 'error') return '更新没有完成';
  if (phase === 'verify') return '正在校验';
  if (phase === 'open') return '正在打开';
  const percent = updatePercent(progress);
  if (percent !== null) return `正在下载 ${percent}%`;
  if ((progress?.received ?? 0) > 0) return `正在下载 ${formatBytes(progress!.received!)}`;
  return '正在下载';
}

export function updateNoticeText(progress: UpdateProgress): string {
  const message = typeof progress.message === 'string' ? progress.message.trim() : '';
  if (message) return message;
  if (progress.phase === 'verify') return '正在校验安装包';
  if (progress.phase === 'error') return '更新没有完成';
  if (progress.phase === 'open') return '安装程序已打开';
  if ((progress.received ?? 0) > 0 && knownTotal(progress) === null) return `正在下载 ${formatBytes(progress.received!)}`;
  return '正在下载更新';
}

/** The sessionStorage key that postpones one version and build for the page session. */
export function updateLaterKey(offer: Pick<UpdateCheck, 'version' | 'build'>): string {
  const build = typeof offer.build === 'number' && offer.build > 0 ? offer.build : 0;
  return `harbex-update-later:${offer.version}:${build}`;
}

/** The text of a failed shell call: a plain text as it is, else the error's message, else the fallback. */
export function shellFaultText(failure: unknown, fallback: string): string {
  if (typeof failure === 'string') return failure.trim() ? failure : fallback;
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message.trim() ? message : fallback;
}
