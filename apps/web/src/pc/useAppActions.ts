// The frame's one set of action handlers for every list view, the toolbar and the top bar. The
// views only call these; none of them talks to the service for these operations itself.

import { useMemo } from 'react';
import {
  canChooseDownloadDirectory,
  chooseDownloadDirectory,
  desktopShell,
  downloadApi,
  identityApi,
  isDownloadCancelled,
  isOfficeDocument,
  messageOf,
  nodeApi,
  pageEnv,
  pollPack,
  previewKindOf,
  SHELL_SESSION_END,
  triggerDownload,
  type Node,
} from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { folderNameProblem, packArchiveName } from '@harbex/core/files/names';
import type { ToastKind } from '@harbex/ui';
import type { FilesState } from './useFiles';
import { useLatestRef } from './useLatestRef';

export const PACK_POLL_LIMIT_MS = 30 * 60 * 1000;

export interface PendingConfirm {
  title: string;
  description: string;
  danger?: boolean;
  confirmText?: string;
  action: () => void | Promise<void>;
}

export interface ActionContext {
  files: FilesState;
  toast: (text: string, kind?: ToastKind) => void;
  confirm: (pending: PendingConfirm) => void;
  bumpEpoch: () => void;
  setPreview: (node: Node | null) => void;
  clearChecked: () => void;
  /** Switches to "我的文件" and ends any search. */
  showFiles: () => void;
  /** The server task list of the transfers page, when it is mounted. */
  reloadTasks?: () => void;
  setMyTags?: (update: (tags: { name: string; color: string }[]) => { name: string; color: string }[]) => void;
  activeTag?: string;
  closeTag?: () => void;
}

function failedTask(task: { status?: string; error_message?: string } | null | undefined, fallback: string): string | null {
  return task?.status === TASK_STATUS.FAILED ? task.error_message || fallback : null;
}

export function useAppActions(context: ActionContext) {
  const ref = useLatestRef(context);

  return useMemo(() => {
    const c = () => ref.current;
    const report = (error: unknown) => {
      if (!isDownloadCancelled(error)) c().toast(messageOf(error), 'err');
    };

    const refreshAll = () => {
      void c().files.refresh();
      c().reloadTasks?.();
      c().bumpEpoch();
    };

    const pack = async (ids: readonly string[], names: readonly string[]) => {
      const x = c();
      if (ids.length === 0) {
        x.toast('请先选择文件', 'warn');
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
        const task = await downloadApi.pack(ids, x.files.folderId);
        taskId = task.task_id;
      } catch (error) {
        report(error);
        return;
      }
      c().reloadTasks?.();
      c().toast(folder ? '正在打包，完成后自动保存到所选位置' : '正在打包，完成后自动开始下载', 'ok');
      try {
        const done = await pollPack(downloadApi, taskId, { maxWaitMs: PACK_POLL_LIMIT_MS });
        c().reloadTasks?.();
        if (done.status !== TASK_STATUS.DONE || !done.url) {
          c().toast(done.error_message || '打包失败', 'err');
          return;
        }
        await triggerDownload(done.url, done.name || archive, folder);
        c().toast('打包完成，已开始下载', 'ok');
      } catch (error) {
        report(error);
        c().reloadTasks?.();
      }
    };

    const open = (node: Node) => {
      const x = c();
      if (node.node_type === 1) {
        x.files.openInto(node);
        x.setPreview(null);
        x.clearChecked();
        return;
      }
      if (previewKindOf(node) !== 'none' || isOfficeDocument(node)) x.setPreview(node);
      else x.toast('该文件不支持在线预览，请点击下载图标下载', 'warn');
    };

    const download = (node: Node) => {
      if (node.node_type === 1) {
        void pack([node.id], [node.name]);
        return;
      }
      triggerDownload(downloadApi.downloadUrl(node.id), node.name).catch(report);
    };

    const star = async (node: Node) => {
      const x = c();
      const next = !node.starred;
      x.files.replaceNode({ ...node, starred: next });
      x.bumpEpoch();
      try {
        await nodeApi.star(node.id, next);
      } catch (error) {
        c().files.replaceNode(node);
        c().toast(messageOf(error), 'err');
      }
    };

    const commitRename = async (node: Node, name: string) => {
      try {
        const renamed = await nodeApi.rename(node.id, name);
        c().files.replaceNode(renamed);
        c().bumpEpoch();
      } catch (error) {
        c().toast(messageOf(error), 'err');
        // The list keeps the name field open.
        throw error;
      }
    };

    const trash = (node: Node) => {
      c().confirm({
        title: '移入回收站',
        description: `「${node.name}」及其子内容会一并移入回收站。`,
        danger: true,
        action: async () => {
          try {
            await nodeApi.trash(node.id);
            c().files.removeNodes([node.id]);
            c().toast('已移入回收站', 'ok');
          } catch (error) {
            c().toast(messageOf(error), 'err');
          }
        },
      });
    };

    const copy = async (node: Node) => {
      try {
        const task = await nodeApi.copy(node.id, { target_parent_id: node.parent_id || '0' });
        const failed = failedTask(task, '复制失败');
        if (failed) {
          c().toast(failed, 'err');
          return;
        }
        c().toast('已创建副本', 'ok');
        refreshAll();
      } catch (error) {
        c().toast(messageOf(error), 'err');
      }
    };

    const locate = async (node: Node) => {
      try {
        await c().files.locate(node);
        c().showFiles();
      } catch (error) {
        c().toast(messageOf(error), 'err');
      }
    };

    const batchDelete = (ids: readonly string[]) => {
      c().confirm({
        title: '批量移入回收站',
        description: `已选 ${ids.length} 项，及其子内容会一并移入回收站。`,
        danger: true,
        action: async () => {
          try {
            // One transaction on the service: a half-done deletion could not be explained.
            const task = await nodeApi.batch({ op: 'delete', node_ids: [...ids] });
            const failed = failedTask(task, '删除失败');
            if (failed) {
              c().toast(failed, 'err');
              return;
            }
            c().files.removeNodes(ids);
            c().clearChecked();
            c().toast(`已移入 ${ids.length} 项`, 'ok');
            refreshAll();
          } catch (error) {
            c().toast(messageOf(error), 'err');
          }
        },
      });
    };

    const batchMove = async (ids: readonly string[], targetParentId: string) => {
      try {
        const task = await nodeApi.batch({ op: 'move', node_ids: [...ids], target_parent_id: targetParentId });
        const failed = failedTask(task, '移动失败');
        if (failed) {
          c().toast(failed, 'err');
          return false;
        }
        c().clearChecked();
        c().toast(`已移动 ${ids.length} 项`, 'ok');
        refreshAll();
        return true;
      } catch (error) {
        c().toast(messageOf(error), 'err');
        return false;
      }
    };

    /** True when the folder was made and the dialog may close. */
    const createFolder = async (raw: string) => {
      const problem = folderNameProblem(raw);
      if (problem) {
        c().toast(problem, 'warn');
        return false;
      }
      try {
        const node = await nodeApi.createFolder(c().files.folderId, raw.trim());
        c().files.addNode(node);
        c().toast('已创建', 'ok');
        return true;
      } catch (error) {
        c().toast(messageOf(error), 'err');
        return false;
      }
    };

    const logout = () => {
      c().confirm({
        title: '退出登录',
        description: '退出后需要重新登录才能访问云盘，进行中的传输会被中断。',
        danger: true,
        action: async () => {
          try {
            await identityApi.logout();
          } catch {
            // Signing out locally must work even when the service is unreachable.
          }
          if (desktopShell()) window.dispatchEvent(new CustomEvent(SHELL_SESSION_END));
          else pageEnv.reload();
        },
      });
    };

    const deleteTag = (name: string) => {
      c().confirm({
        title: '删除标签',
        description: `「${name}」会从侧栏消失。如果有文件挂了这个标签，文件上的标签会去掉，文件本身不会删除。`,
        danger: true,
        action: async () => {
          try {
            await nodeApi.deleteMyTag(name);
            c().setMyTags?.((tags) => tags.filter((t) => t.name !== name));
            c().toast(`已从我的标签移除「${name}」`, 'ok');
            if (c().activeTag === name) c().closeTag?.();
          } catch (error) {
            c().toast(messageOf(error), 'err');
          }
        },
      });
    };

    return { open, download, pack, star, commitRename, trash, copy, locate, batchDelete, batchMove, createFolder, logout, deleteTag, refreshAll };
  }, [ref]);
}

export type AppActions = ReturnType<typeof useAppActions>;
