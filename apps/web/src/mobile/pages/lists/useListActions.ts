// What a node offers in the phone's flat lists (最近, 收藏, 协作, a tag) and on the home pane: the
// action sheet's items, the swipe buttons, and the deletion of one or several nodes. The lists
// keep their rows; these actions change them through the handle a list hands in.

import { useMemo } from 'react';
import {
  canChooseDownloadDirectory,
  messageOf,
  nodeApi,
  officeEditKind,
  officeEditLabel,
  type EntityId,
  type Node,
} from '@harbex/core';
import { useLatest } from '@harbex/ui';
import { copyBeside } from '../../../app/files/useNodeActions';
import { useSendToChatWith } from '../../../app/files/useSendToChat';
import { useMobile } from '../../frame/MobileContext';
import { downloadNode, followedText, renameByPrompt } from '../files/nodeCalls';
import { canComment, canDownload, canEdit, canManage, canPreviewNode, canTrash, isCollabFile, isFolder, type ActionItem } from '../../ui';

/** The rows a list shows, as the actions change them. */
export interface ListRows {
  replace: (node: Node) => void;
  remove: (ids: Iterable<EntityId>) => void;
  reload: () => Promise<void>;
}

export type ListActionKey =
  | 'star'
  | 'follow'
  | 'rename'
  | 'preview'
  | 'download'
  | 'send'
  | 'edit'
  | 'versions'
  | 'locate'
  | 'tags'
  | 'collab'
  | 'comments'
  | 'copy'
  | 'share'
  | 'trash';

/** The sheet of a full list screen. */
const LIST_SHEET: readonly ListActionKey[] = [
  'star',
  'follow',
  'rename',
  'preview',
  'download',
  'send',
  'edit',
  'versions',
  'locate',
  'tags',
  'collab',
  'comments',
  'copy',
  'share',
  'trash',
];

/** The home pane's sheet: no follow and no copy, rename after the sending. */
const HOME_SHEET: readonly ListActionKey[] = [
  'star',
  'preview',
  'download',
  'send',
  'rename',
  'edit',
  'versions',
  'locate',
  'tags',
  'collab',
  'comments',
  'share',
  'trash',
];

export interface ListActionsOptions {
  rows: ListRows;
  /**
   * A full list screen reloads itself and the other lists after a star and brings a row back by
   * reloading; the home pane's short rows are restored in place.
   */
  kind: 'list' | 'home';
  /** Unstarring drops the row (the 收藏 list). */
  dropOnUnstar?: boolean;
  /** The sheet offers 打开所在目录 (default on). */
  locate?: boolean;
}

export interface ListActions {
  /** The action sheet of one node, in the screen's order, each item only where it applies. */
  items: (node: Node) => ActionItem[];
  /** Opens the node: a folder in its tab, a file in the preview. */
  open: (node: Node) => void;
  /**
   * Moves the nodes to the trash one by one after one confirmation, stopping at the first failure
   * (those already gone stay gone); false when the user did not confirm.
   */
  trash: (nodes: readonly Node[]) => Promise<boolean>;
  /** Whether the selection bar offers 删除 for these nodes. */
  canTrashAll: (nodes: readonly Node[]) => boolean;
  share: (node: Node) => void;
}

export function useListActions({ rows, kind, dropOnUnstar = false, locate = true }: ListActionsOptions): ListActions {
  const api = useMobile();
  const sender = useSendToChatWith(api.toast);
  const latest = useLatest({ api, rows, sender, dropOnUnstar });
  const sheet = useMemo(() => (kind === 'list' ? LIST_SHEET : HOME_SHEET).filter((key) => locate || key !== 'locate'), [kind, locate]);

  return useMemo(() => {
    const c = () => latest.current;
    const fail = (error: unknown) => c().api.toast(messageOf(error), 'err');
    const viewer = () => c().api.me.id;

    const open = (node: Node) => (isFolder(node) ? c().api.locate(node) : c().api.preview(node));

    const star = async (node: Node) => {
      const next = !node.starred;
      const x = c();
      if (!next && x.dropOnUnstar) x.rows.remove([node.id]);
      else x.rows.replace({ ...node, starred: next });
      try {
        await nodeApi.star(node.id, next);
      } catch (error) {
        fail(error);
        if (kind === 'list') await x.rows.reload();
        else x.rows.replace(node);
        return;
      }
      x.api.refreshFiles();
      if (kind === 'list') x.api.bumpLists();
    };

    const follow = async (node: Node) => {
      const next = !node.followed;
      const x = c();
      x.rows.replace({ ...node, followed: next });
      try {
        await nodeApi.follow(node.id, next);
      } catch (error) {
        fail(error);
        await x.rows.reload();
        return;
      }
      x.api.toast(followedText(next), 'ok');
      x.api.refreshFiles();
    };

    const rename = async (node: Node) => {
      const renamed = await renameByPrompt(c().api, node);
      if (!renamed) return;
      c().rows.replace(renamed);
      c().api.refreshFiles();
    };

    const download = (node: Node) => downloadNode(node, c().api.toast);

    const copy = async (node: Node) => {
      if (!(await copyBeside(node, c().api.toast))) return;
      c().api.toast('已创建副本', 'ok');
      void c().api.transfers.refresh();
    };

    const canTrashAll = (nodes: readonly Node[]) => nodes.length > 0 && nodes.every((n) => canTrash(n, viewer()));

    const trash = async (nodes: readonly Node[]) => {
      if (nodes.length === 0) return false;
      const x = c();
      if (!(await x.api.confirm('移入回收站', '会和子内容一起进入回收站。', '移入回收站', true))) return false;
      const gone: EntityId[] = [];
      for (const node of nodes) {
        try {
          await nodeApi.trash(node.id);
          gone.push(node.id);
        } catch (error) {
          fail(error);
          break;
        }
      }
      if (gone.length > 0) {
        x.rows.remove(gone);
        x.api.refreshFiles();
      }
      return true;
    };

    const share = (node: Node) => c().api.push({ id: 'shareForm', node });

    const commentsLabel = (node: Node) => (node.comment_count && node.comment_count > 0 ? `评论 ${node.comment_count}` : '评论');

    const items = (node: Node): ActionItem[] => {
      const x = c();
      const file = !isFolder(node);
      const editKind = officeEditKind(node);
      const all: Record<ListActionKey, ActionItem | null> = {
        star: { key: 'star', label: node.starred ? '取消收藏' : '收藏', onSelect: () => void star(node) },
        follow: { key: 'follow', label: node.followed ? '取消关注' : '关注', onSelect: () => void follow(node) },
        rename: canEdit(node) ? { key: 'rename', label: '重命名', onSelect: () => void rename(node) } : null,
        preview: canPreviewNode(node) ? { key: 'preview', label: '打开预览', onSelect: () => x.api.preview(node) } : null,
        download:
          file && canDownload(node) && canChooseDownloadDirectory() ? { key: 'download', label: '下载', onSelect: () => download(node) } : null,
        send: file && x.sender.send ? { key: 'send', label: '发送到会话', onSelect: () => void c().sender.send?.(node) } : null,
        edit: editKind ? { key: 'edit', label: officeEditLabel(editKind), onSelect: () => x.api.editOffice(node) } : null,
        versions: file ? { key: 'versions', label: '历史版本', onSelect: () => x.api.push({ id: 'versions', node }) } : null,
        locate: { key: 'locate', label: '打开所在目录', onSelect: () => x.api.locate(node) },
        tags: { key: 'tags', label: '标签', onSelect: () => x.api.push({ id: 'nodeTags', node }) },
        collab:
          canManage(node) && !node.collab_inherited ? { key: 'collab', label: '协作者', onSelect: () => x.api.push({ id: 'collab', node }) } : null,
        comments:
          file && canComment(node) && (isCollabFile(node) || (node.comment_count ?? 0) > 0)
            ? { key: 'comments', label: commentsLabel(node), onSelect: () => x.api.push({ id: 'comments', node }) }
            : null,
        copy: canDownload(node) ? { key: 'copy', label: '创建副本', onSelect: () => void copy(node) } : null,
        share: canManage(node) ? { key: 'share', label: '分享', onSelect: () => share(node) } : null,
        trash: canTrash(node, viewer()) ? { key: 'trash', label: '删除', danger: true, onSelect: () => void trash([node]) } : null,
      };
      return sheet.map((key) => all[key]).filter((item): item is ActionItem => item !== null);
    };

    return { items, open, trash, canTrashAll, share };
  }, [latest, sheet, kind]);
}
