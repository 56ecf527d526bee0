// Uploads queued by the file manager. The shell only announces that something is waiting; the
// page takes one batch at a time, at most 20 per announcement, and runs each to the end before it
// takes the next. Announcements during a drain are absorbed by it.

import { explorerUploadTarget, messageOf, picksFromShell, type ExplorerUpload, type UploadPick } from '@harbex/core';
import type { UploadFlowArgs } from '../upload/uploadFlow';

export const DRAIN_ROUNDS = 20;

// What the shell answers when it cannot serve the call at all: the command is missing, the
// permission table refuses it, or the bridge never got ready. None of them is the user's business.
const SILENT_MARKS = [/command .+ not found/i, /command .+ not allowed by acl/i, /桌面壳未就绪/i];

export function isSilentShellFailure(message: string): boolean {
  return SILENT_MARKS.some((mark) => mark.test(message));
}

export interface DrainTarget {
  id: string;
  name: string;
}

export interface DrainHooks {
  take: (() => Promise<ExplorerUpload | null>) | undefined;
  /** Opens the upload dialog on a folder with the picks already listed. */
  openDialog: (target: DrainTarget, picks: UploadPick[]) => void;
  upload: (args: UploadFlowArgs) => Promise<void>;
  showError: (message: string) => void;
}

export function targetOfUpload(upload: ExplorerUpload): DrainTarget {
  const { parentId, parentName } = explorerUploadTarget(upload);
  const id = parentId || '0';
  return { id, name: parentName || (id === '0' ? '我的文件' : '当前目录') };
}

export interface ExplorerDrain {
  announce: () => Promise<void>;
  stop: () => void;
}

/** `hooks` is read anew for every batch, so the newest upload flow always runs. */
export function createExplorerDrain(hooks: () => DrainHooks | null): ExplorerDrain {
  let stopped = false;
  let busy = false;

  const announce = async () => {
    const first = hooks();
    if (stopped || busy || !first?.take) return;
    busy = true;
    try {
      for (let round = 0; round < DRAIN_ROUNDS && !stopped; round++) {
        const h = hooks();
        if (!h?.take) return;
        let item: ExplorerUpload | null;
        try {
          item = await h.take();
        } catch (error) {
          const message = messageOf(error);
          if (!isSilentShellFailure(message)) h.showError(message);
          return;
        }
        if (!item || !Array.isArray(item.entries) || item.entries.length === 0) return;
        const picks = picksFromShell(item.entries);
        if (picks.length === 0) continue;
        const target = targetOfUpload(item);
        if (item.choose) {
          h.openDialog(target, picks);
          continue;
        }
        try {
          await h.upload({
            targetId: target.id,
            picks,
            fromExplorer: true,
            sources: item.sources,
            relative: item.relative,
            strategy: item.overwrite ? 'overwrite' : undefined,
          });
        } catch (error) {
          h.showError(messageOf(error));
          return;
        }
      }
    } finally {
      busy = false;
    }
  };

  return {
    announce,
    stop: () => {
      stopped = true;
    },
  };
}
