// The transfer center of the signed-in frame: the server task list, the page's native downloads
// and its uploads, fed to the drawer over every page and to the transfers page.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  clearFinishedNativeDownloads,
  isDownloadCancelled,
  messageOf,
  triggerDownload,
} from '@harbex/core';
import {
  activeTransferCount,
  buildTransferEntries,
  useNativeDownloads,
  useTransfers,
  type ToastKind,
  type TransferDrawerProps,
  type TransfersState,
  type TransfersViewProps,
} from '@harbex/ui';
import { openFileChooser } from '../upload/fileInput';
import type { UploadHandle } from '../upload/useUpload';
import { useNativeDownloadTracker } from './useNativeDownloadTracker';
import { useShellDownloads } from './useShellDownloads';

export interface TransferCenter {
  tasks: TransfersState;
  /** Active transfers, for the badges of the top bar and the sidebar. */
  active: number;
  openDrawer: () => void;
  drawer: TransferDrawerProps;
  page: TransfersViewProps;
}

/**
 * Continues an upload; without the file in the engine (the page was reloaded) the user picks it
 * again. Answers the failure's text, or null (also when the user picked nothing).
 */
export async function resumeUploadTask(upload: UploadHandle, localId: string): Promise<string | null> {
  let file: File | undefined;
  if (!upload.holdsFile(localId)) {
    [file] = await openFileChooser({ multiple: false });
    if (!file) return null;
  }
  const result = await upload.resume(localId, file);
  return !result.ok && result.message ? result.message : null;
}

export function useTransferCenter(upload: UploadHandle, toast: (text: string, kind?: ToastKind) => void): TransferCenter {
  const tasks = useTransfers(true);
  const downloads = useNativeDownloads();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const seen = useRef<Set<string> | null>(null);
  const openDrawer = useCallback(() => setDrawerOpen(true), []);
  useShellDownloads(toast);
  useNativeDownloadTracker();

  // Only a download with a new id opens the drawer; progress of a known one never does, and rows
  // present when the frame mounted are not news.
  useEffect(() => {
    const ids = downloads.map((d) => d.id);
    if (seen.current && ids.some((id) => !seen.current!.has(id))) setDrawerOpen(true);
    seen.current = new Set([...(seen.current ?? []), ...ids]);
  }, [downloads]);

  const resumeUpload = async (localId: string) => {
    const failure = await resumeUploadTask(upload, localId);
    if (failure) toast(failure, 'err');
  };

  const downloadPack = async (taskId: string) => {
    try {
      const pack = await tasks.downloadPack(taskId);
      await triggerDownload(pack.url!, pack.name);
    } catch (e) {
      if (!isDownloadCancelled(e)) toast(messageOf(e), 'err');
    }
  };

  const removeTask = async (taskId: string) => {
    try {
      await tasks.remove(taskId);
    } catch (e) {
      toast(messageOf(e), 'err');
    }
  };

  const clearTasks = async () => {
    try {
      const n = await tasks.clearFinished();
      toast(n > 0 ? `已清除 ${n} 条记录` : '没有已结束的记录');
    } catch (e) {
      toast(messageOf(e), 'err');
    }
  };

  const pause = upload.pause;
  const resume = (localId: string) => void resumeUpload(localId);

  return {
    tasks,
    active: activeTransferCount(downloads, upload.tasks, tasks.items),
    openDrawer,
    drawer: {
      open: drawerOpen,
      onClose: () => setDrawerOpen(false),
      entries: buildTransferEntries(downloads, upload.tasks, tasks.items),
      onPauseUpload: pause,
      onResumeUpload: resume,
      onCancelUpload: upload.cancel,
    },
    page: {
      server: tasks.items,
      uploads: upload.tasks,
      downloads,
      loading: tasks.loading,
      error: tasks.error,
      onDownloadPack: (taskId) => void downloadPack(taskId),
      onClearUploads: upload.clearFinished,
      onClearDownloads: clearFinishedNativeDownloads,
      onRemoveTask: (taskId) => void removeTask(taskId),
      onClearTasks: () => void clearTasks(),
      removing: tasks.busy,
      onPauseUpload: pause,
      onResumeUpload: resume,
      onCancelUpload: upload.cancel,
    },
  };
}
