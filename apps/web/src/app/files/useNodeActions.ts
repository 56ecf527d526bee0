// What the user does to one node from any list: open it, star it, rename it, move it to the
// recycle bin, copy it, and find the folder that holds it. Optimistic changes reach every list
// that shows the node; the flat lists reload only once the service has answered.

import { useMemo } from 'react';
import { isOfficeDocument, messageOf, nodeApi, previewKindOf, type Node } from '@harbex/core';
import { TASK_STATUS } from '@harbex/shared';
import { inOwnDrive, useLatest } from '@harbex/ui';
import { useConfirm, useCurrentFolder, useLists, useNavigator, usePreview, useSignedIn, useToastFn, useTransfersHandle } from '../frame/FrameContext';

export function failedTask(task: { status?: string; error_message?: string } | null | undefined, fallback: string): string | null {
  return task?.status === TASK_STATUS.FAILED ? task.error_message || fallback : null;
}

/**
 * Copies the node into its own folder (the root when it has none); a refused copy and a failed
 * task are told through `toast`. True once the copy runs.
 */
export async function copyBeside(node: Node, toast: (text: string, kind: 'err') => void): Promise<boolean> {
  try {
    const failed = failedTask(await nodeApi.copy(node.id, { target_parent_id: node.parent_id || '0' }), '复制失败');
    if (failed) toast(failed, 'err');
    return !failed;
  } catch (error) {
    toast(messageOf(error), 'err');
    return false;
  }
}

export interface NodeActions {
  open: (node: Node) => void;
  star: (node: Node) => Promise<void>;
  commitRename: (node: Node, name: string) => Promise<void>;
  trash: (node: Node) => void;
  copy: (node: Node) => Promise<void>;
  locate: (node: Node) => Promise<void>;
  /**
   * Opens a node listed outside its folder (recent, starred, a tag, follows): a file as `open`
   * does, a folder located in its drive or space, since the folder on screen is not its parent.
   */
  openListed: (node: Node) => void;
  /** The folder, the server tasks and the flat lists, after a change the service made in bulk. */
  refreshAll: () => void;
}

export function useNodeActions(): NodeActions {
  const latest = useLatest({
    folder: useCurrentFolder(),
    lists: useLists(),
    toast: useToastFn(),
    confirm: useConfirm(),
    navigator: useNavigator(),
    preview: usePreview(),
    transfers: useTransfersHandle(),
    signedIn: useSignedIn(),
  });

  return useMemo(() => {
    const c = () => latest.current;
    const fail = (error: unknown) => c().toast(messageOf(error), 'err');
    const show = (node: Node) => {
      c().folder.replaceNode(node);
      c().lists.patch(node);
    };

    const refreshAll = () => {
      void c().folder.refresh();
      c().transfers.reloadTasks();
      c().lists.bump();
    };

    const open = (node: Node) => {
      const x = c();
      if (node.node_type === 1) {
        x.folder.openInto(node);
        x.preview.close();
        x.navigator.clearSelection();
        return;
      }
      if (previewKindOf(node) !== 'none' || isOfficeDocument(node)) x.preview.open(node);
      else x.toast('该文件不支持在线预览，请点击下载图标下载', 'warn');
    };

    const star = async (node: Node) => {
      const next = !node.starred;
      show({ ...node, starred: next });
      try {
        await nodeApi.star(node.id, next);
      } catch (error) {
        show(node);
        fail(error);
        return;
      }
      c().lists.bump();
    };

    const commitRename = async (node: Node, name: string) => {
      try {
        const renamed = await nodeApi.rename(node.id, name);
        show(renamed);
        c().lists.bump();
      } catch (error) {
        fail(error);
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
            c().folder.removeNodes([node.id]);
            c().toast('已移入回收站', 'ok');
            c().signedIn.reread();
          } catch (error) {
            fail(error);
          }
        },
      });
    };

    const copy = async (node: Node) => {
      if (!(await copyBeside(node, c().toast))) return;
      c().toast('已创建副本', 'ok');
      refreshAll();
      c().signedIn.reread();
    };

    const locate = async (node: Node) => {
      try {
        await c().folder.locate(node, inOwnDrive(node, c().signedIn.me.id));
        c().navigator.showFiles();
      } catch (error) {
        fail(error);
      }
    };

    const openListed = (node: Node) => (node.node_type === 1 ? void locate(node) : open(node));

    return { open, star, commitRename, trash, copy, locate, openListed, refreshAll };
  }, [latest]);
}
