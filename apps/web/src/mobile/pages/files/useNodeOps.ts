// What the pane does to nodes: trash, move, copy, star, follow, rename, send to chat, download
// and new folders. Star and follow change the row at once and put it back when the service
// refuses; everything else shows the service's answer.

import { useMemo } from 'react';
import { messageOf, nodeApi, type BatchRequest, type Node } from '@harbex/core';
import { useLatest } from '@harbex/ui';
import type { FilesState } from '../../../app/files/useFiles';
import { copyBeside, failedTask } from '../../../app/files/useNodeActions';
import { useSendToChatWith } from '../../../app/files/useSendToChat';
import { useMobile } from '../../frame/MobileContext';
import { downloadNode, followedText, renameByPrompt } from './nodeCalls';

export interface NodeOps {
  trash: (nodes: readonly Node[]) => Promise<void>;
  move: (ids: readonly string[], targetId: string) => Promise<void>;
  copy: (node: Node) => Promise<void>;
  star: (node: Node) => Promise<void>;
  follow: (node: Node) => Promise<void>;
  rename: (node: Node) => Promise<void>;
  /** Null where the host has no chat chooser. */
  send: ((node: Node) => Promise<void>) | null;
  download: (node: Node) => void;
  newFolder: () => Promise<void>;
}

export function useNodeOps(files: FilesState, leaveSelection: () => void): NodeOps {
  const api = useMobile();
  const chat = useSendToChatWith(api.toast);
  const latest = useLatest({ api, files, leaveSelection });

  const ops = useMemo(() => {
    const c = () => latest.current;
    const fail = (error: unknown) => c().api.toast(messageOf(error), 'err');
    /** True once the call went through; a refusal is shown. */
    const settled = async (call: Promise<unknown>) => {
      try {
        await call;
        return true;
      } catch (error) {
        fail(error);
        return false;
      }
    };
    /** A batch whose task may still fail as a whole: its message, or the fallback, is shown. */
    const batch = async (request: BatchRequest, fallback: string) => {
      try {
        const failed = failedTask(await nodeApi.batch(request), fallback);
        if (failed) c().api.toast(failed, 'err');
        return !failed;
      } catch (error) {
        fail(error);
        return false;
      }
    };

    const trash = async (nodes: readonly Node[]) => {
      if (nodes.length === 0) return;
      const one = nodes.length === 1;
      const ok = await c().api.confirm(
        one ? '移入回收站' : '批量移入回收站',
        one ? '这一项及其子内容会一并移入回收站。' : `已选 ${nodes.length} 项，及其子内容会一并移入回收站。`,
        '移入回收站',
        true,
      );
      if (!ok) return;
      const ids = nodes.map((n) => n.id);
      const done = one ? await settled(nodeApi.trash(ids[0])) : await batch({ op: 'delete', node_ids: ids }, '删除失败');
      if (!done) return;
      c().files.removeNodes(ids);
      c().leaveSelection();
      c().api.toast('已移入回收站');
      c().api.bumpLists();
    };

    const move = async (ids: readonly string[], targetId: string) => {
      if (!(await batch({ op: 'move', node_ids: [...ids], target_parent_id: targetId }, '移动失败'))) return;
      c().leaveSelection();
      c().api.toast(`已移动 ${ids.length} 项`);
      void c().files.refresh();
      c().api.bumpLists();
    };

    const copy = async (node: Node) => {
      if (!(await copyBeside(node, c().api.toast))) return;
      c().api.toast('已创建副本，进度在传输里');
      void c().files.refresh();
      void c().api.transfers.refresh();
    };

    /** Shows the flag flipped at once; a refusal puts the row back. */
    const flip = async (node: Node, flag: 'starred' | 'followed', send: (on: boolean) => Promise<unknown>): Promise<boolean | null> => {
      const next = !node[flag];
      c().files.replaceNode({ ...node, [flag]: next });
      try {
        await send(next);
        return next;
      } catch (error) {
        c().files.replaceNode(node);
        fail(error);
        return null;
      }
    };

    const star = async (node: Node) => {
      if ((await flip(node, 'starred', (on) => nodeApi.star(node.id, on))) !== null) c().api.bumpLists();
    };

    const follow = async (node: Node) => {
      const on = await flip(node, 'followed', (next) => nodeApi.follow(node.id, next));
      if (on !== null) c().api.toast(followedText(on));
    };

    const rename = async (node: Node) => {
      const renamed = await renameByPrompt(c().api, node);
      if (renamed) c().files.replaceNode(renamed);
    };

    const download = (node: Node) => downloadNode(node, c().api.toast);

    const newFolder = async () => {
      const typed = await c().api.prompt('新建文件夹', '新建文件夹', undefined, '创建');
      const name = typed?.trim() ?? '';
      if (!name) return;
      try {
        c().files.addNode(await nodeApi.createFolder(c().files.folderId, name));
      } catch (error) {
        fail(error);
      }
    };

    return { trash, move, copy, star, follow, rename, download, newFolder };
  }, [latest]);

  return useMemo(() => ({ ...ops, send: chat.send }), [ops, chat.send]);
}
