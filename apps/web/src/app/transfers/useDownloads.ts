// Downloading a file, and packing several (or a folder) into one archive that downloads itself
// when the service has made it.

import { useMemo } from 'react';
import {
  canChooseDownloadDirectory,
  chooseDownloadDirectory,
  downloadApi,
  isDownloadCancelled,
  messageOf,
  pollPack,
  triggerDownload,
  type Node,
} from '@harbex/core';
import { packArchiveName } from '@harbex/core/files';
import { hasPerm, PERM, TASK_STATUS } from '@harbex/shared';
import { useLatest } from '@harbex/ui';
import { useCurrentFolder, useToastFn, useTransfersHandle } from '../frame/FrameContext';

export const PACK_POLL_LIMIT_MS = 30 * 60 * 1000;
export const NO_DOWNLOAD_RIGHT = '当前没有下载权限';

export interface DownloadActions {
  download: (node: Node) => void;
  pack: (ids: readonly string[], names: readonly string[]) => Promise<void>;
}

export function useDownloads(): DownloadActions {
  const latest = useLatest({ folder: useCurrentFolder(), toast: useToastFn(), transfers: useTransfersHandle() });

  return useMemo(() => {
    const c = () => latest.current;
    const report = (error: unknown) => {
      if (!isDownloadCancelled(error)) c().toast(messageOf(error), 'err');
    };

    const pack = async (ids: readonly string[], names: readonly string[]) => {
      if (ids.length === 0) {
        c().toast('请先选择文件', 'warn');
        return;
      }
      const archive = packArchiveName(names);
      let folder: string | undefined;
      if (canChooseDownloadDirectory()) {
        try {
          folder = await chooseDownloadDirectory();
        } catch (error) {
          report(error);
          return;
        }
      }
      let taskId: string;
      try {
        const task = await downloadApi.pack(ids, c().folder.folderId);
        taskId = task.task_id;
      } catch (error) {
        report(error);
        return;
      }
      c().transfers.reloadTasks();
      c().toast(folder ? '正在打包，完成后自动保存到所选位置' : '正在打包，完成后自动开始下载', 'ok');
      try {
        const done = await pollPack(downloadApi, taskId, { maxWaitMs: PACK_POLL_LIMIT_MS });
        c().transfers.reloadTasks();
        if (done.status !== TASK_STATUS.DONE || !done.url) {
          c().toast(done.error_message || '打包失败', 'err');
          return;
        }
        await triggerDownload(done.url, done.name || archive, folder);
        c().toast('打包完成，已开始下载', 'ok');
      } catch (error) {
        report(error);
        c().transfers.reloadTasks();
      }
    };

    const download = (node: Node) => {
      if (node.node_type === 1) {
        void pack([node.id], [node.name]);
        return;
      }
      // The preview offers 下载 whatever the rights: the refusal is told here rather than
      // fetched as a file.
      if (!hasPerm(node.perm, PERM.DOWNLOAD)) {
        c().toast(NO_DOWNLOAD_RIGHT, 'warn');
        return;
      }
      triggerDownload(downloadApi.downloadUrl(node.id), node.name).catch(report);
    };

    return { download, pack };
  }, [latest]);
}
