// What the user does in the folder on screen: make a folder, and move or delete a selection in
// one transaction on the service.

import { useMemo } from 'react';
import { messageOf, nodeApi } from '@harbex/core';
import { folderNameProblem } from '@harbex/core/files';
import { useLatest } from '@harbex/ui';
import { useConfirm, useCurrentFolder, useNavigator, useSignedIn, useToastFn } from '../frame/FrameContext';
import { failedTask, useNodeActions } from './useNodeActions';

export interface FolderActions {
  /** True when the folder was made and the dialog may close. */
  createFolder: (raw: string) => Promise<boolean>;
  batchDelete: (ids: readonly string[]) => void;
  /** True when the service moved them. */
  batchMove: (ids: readonly string[], targetParentId: string) => Promise<boolean>;
}

export function useFolderActions(): FolderActions {
  const latest = useLatest({
    folder: useCurrentFolder(),
    nodes: useNodeActions(),
    toast: useToastFn(),
    confirm: useConfirm(),
    navigator: useNavigator(),
    signedIn: useSignedIn(),
  });

  return useMemo(() => {
    const c = () => latest.current;
    const fail = (error: unknown) => c().toast(messageOf(error), 'err');
    const refreshAll = () => c().nodes.refreshAll();

    const createFolder = async (raw: string) => {
      const problem = folderNameProblem(raw);
      if (problem) {
        c().toast(problem, 'warn');
        return false;
      }
      try {
        const node = await nodeApi.createFolder(c().folder.folderId, raw.trim());
        c().folder.addNode(node);
        c().toast('已创建', 'ok');
        return true;
      } catch (error) {
        fail(error);
        return false;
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
            c().folder.removeNodes(ids);
            c().navigator.clearSelection();
            c().toast(`已移入 ${ids.length} 项`, 'ok');
            refreshAll();
            c().signedIn.reread();
          } catch (error) {
            fail(error);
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
        c().navigator.clearSelection();
        c().toast(`已移动 ${ids.length} 项`, 'ok');
        refreshAll();
        return true;
      } catch (error) {
        fail(error);
        return false;
      }
    };

    return { createFolder, batchDelete, batchMove };
  }, [latest]);
}
