// One upload batch of the phone: picks from the file input go through the cellular guard and the
// confirmation sheet, then placement, the clash question and the engine. The engine pieces come
// in through the app's upload port, so this decides only the order and the messages.

import { formatBytes, messageOf, type UploadPick } from '@harbex/core';
import type { ConflictStrategy } from '@harbex/shared';
import type { UploadPort } from '../../../app/upload/uploadFlow';

/** Batches from this size up wait for a confirmation on a cellular connection. */
export const CELLULAR_LIMIT = 20 * 1024 * 1024;

export interface Pending {
  picks: UploadPick[];
  parentId: string;
  parentName: string;
}

export function picksBytes(picks: readonly UploadPick[]): number {
  return picks.reduce((sum, p) => sum + (p.file?.size ?? 0), 0);
}

export function holdOnCellular(picks: readonly UploadPick[], cellular: boolean): boolean {
  return cellular && picksBytes(picks) >= CELLULAR_LIMIT;
}

export function cellularText(picks: readonly UploadPick[]): string {
  return `当前是移动网络，这次大约 ${formatBytes(picksBytes(picks))}`;
}

export function confirmText(job: Pending): string {
  return `到「${job.parentName}」，共 ${job.picks.length} 项，${formatBytes(picksBytes(job.picks))}`;
}

export interface UploadEnv {
  port: Pick<UploadPort, 'placeUploads' | 'collectConflicts' | 'chooseStrategy' | 'start'>;
  /** Why the user may not upload, or null. */
  blocked: string | null;
  toast: (text: string, kind?: 'ok' | 'warn' | 'err') => void;
  reload: () => void;
  openTransfers: () => void;
}

export type UploadOutcome = 'blocked' | 'folders' | 'cancelled' | 'failed' | 'started' | 'nothing';

export async function runMobileUpload(env: UploadEnv, job: Pending): Promise<UploadOutcome> {
  if (env.blocked) {
    env.toast(env.blocked, 'warn');
    return 'blocked';
  }
  let placement;
  try {
    placement = await env.port.placeUploads(job.parentId, job.picks);
  } catch (error) {
    env.toast(messageOf(error), 'err');
    return 'failed';
  }
  if (placement.failed.length > 0) {
    env.toast(
      placement.failed
        .slice(0, 3)
        .map((f) => `${f.name} ${f.error}`)
        .join('；'),
      'err',
    );
  }

  const groups = new Map<string, { dir: string; files: File[] }>();
  for (const p of placement.placed) {
    const group = groups.get(p.parentId);
    if (group) group.files.push(p.file);
    else groups.set(p.parentId, { dir: p.dir, files: [p.file] });
  }
  if (groups.size === 0) {
    if (placement.folders > 0) {
      env.toast(`已新建 ${placement.folders} 个文件夹`);
      env.reload();
      return 'folders';
    }
    return placement.failed.length > 0 ? 'failed' : 'nothing';
  }

  const choices: unknown[] = [];
  try {
    for (const [parentId, g] of groups) {
      choices.push(...(await env.port.collectConflicts(parentId, g.dir || '当前目录', g.files.map((f) => ({ name: f.name, kind: 'file' as const })))));
    }
  } catch (error) {
    env.toast(messageOf(error), 'err');
    return 'failed';
  }
  let strategy: ConflictStrategy = 'rename';
  if (choices.length > 0) {
    const chosen = await env.port.chooseStrategy(choices);
    if (!chosen) {
      env.toast('已取消上传', 'warn');
      return 'cancelled';
    }
    strategy = chosen;
  }

  // The engine queues each batch at once and runs it in the background; the transfers screen
  // shows how it goes, so only a refused start is said here.
  for (const [parentId, g] of groups) {
    env.port.start(parentId, g.files, strategy).catch((error: unknown) => env.toast(messageOf(error), 'err'));
  }
  env.toast('已开始上传');
  env.openTransfers();
  env.reload();
  return 'started';
}
