// What the preview's "更多" sheet offers for the file on screen, in its order, each only where the
// user, the node and the host allow it. Star and rename change the screen's own copy of the node.

import { useMemo } from 'react';
import {
  canChooseDownloadDirectory,
  downloadApi,
  htmlPreviewUrl,
  isDownloadCancelled,
  messageOf,
  nodeApi,
  officeEditKind,
  officeEditLabel,
  openExternalUrl,
  triggerDownload,
  type Node,
} from '@harbex/core';
import { useLatest } from '@harbex/ui';
import { copyBeside } from '../../../app/files/useNodeActions';
import { useSendToChatWith } from '../../../app/files/useSendToChat';
import { useMobile } from '../../frame/MobileContext';
import { canComment, canDownload, canEdit, canManage, canTrash, isCollabFile, isTeamNode, type ActionItem } from '../../ui';

export const NO_DOWNLOAD_ADDRESS = '没有拿到下载地址';

export interface PreviewActionsInput {
  live: Node;
  setLive: (update: (node: Node) => Node) => void;
  /** The signed address as issued, once known. */
  rawUrl: string | null;
  html: boolean;
  onEdit?: (node: Node) => void;
  onBack: () => void;
  /** "浏览器打开" failing shows on the page instead of the file. */
  onOpenFailed: (text: string) => void;
}

export interface PreviewActions {
  items: ActionItem[];
  /** "浏览器下载": the signed download address in the outside browser. */
  browserDownload: () => Promise<void>;
}

export function usePreviewActions(input: PreviewActionsInput): PreviewActions {
  const api = useMobile();
  const chat = useSendToChatWith(api.toast);
  const latest = useLatest({ ...input, api, send: chat.send });

  const run = useMemo(() => {
    const c = () => latest.current;
    const fail = (error: unknown) => c().api.toast(messageOf(error), 'err');

    const openOutside = async () => {
      const { rawUrl, html } = c();
      if (!rawUrl) return;
      try {
        // The service's own address: the outside browser cannot reach the page's origin.
        await openExternalUrl(html ? htmlPreviewUrl(rawUrl) : rawUrl);
      } catch (error) {
        c().onOpenFailed(messageOf(error));
      }
    };

    const download = () => {
      const node = c().live;
      triggerDownload(downloadApi.downloadUrl(node.id), node.name).catch((error: unknown) => {
        if (!isDownloadCancelled(error)) fail(error);
      });
    };

    const browserDownload = async () => {
      try {
        const signed = await downloadApi.signedUrl(c().live.id);
        if (!signed?.url) throw new Error(NO_DOWNLOAD_ADDRESS);
        await openExternalUrl(signed.url);
      } catch (error) {
        fail(error);
      }
    };

    const star = async () => {
      const node = c().live;
      const next = !node.starred;
      c().setLive((n) => ({ ...n, starred: next }));
      try {
        await nodeApi.star(node.id, next);
      } catch (error) {
        c().setLive((n) => ({ ...n, starred: node.starred }));
        fail(error);
        return;
      }
      c().api.refreshFiles();
      c().api.bumpLists();
    };

    const rename = async () => {
      const node = c().live;
      const typed = await c().api.prompt('重命名', node.name, undefined, '保存');
      const name = typed?.trim() ?? '';
      if (!name || name === node.name.trim()) return;
      try {
        const renamed = await nodeApi.rename(node.id, name);
        c().setLive((n) => ({ ...n, ...renamed }));
        c().api.refreshFiles();
      } catch (error) {
        fail(error);
      }
    };

    const copy = async () => {
      if (!(await copyBeside(c().live, c().api.toast))) return;
      c().api.toast('已创建副本，进度在传输里');
      c().api.refreshFiles();
      void c().api.transfers.refresh();
    };

    const trash = async () => {
      const node = c().live;
      const ok = await c().api.confirm('移入回收站', '这一项及其子内容会一并移入回收站。', '移入回收站', true);
      if (!ok) return;
      try {
        await nodeApi.trash(node.id);
      } catch (error) {
        fail(error);
        return;
      }
      c().api.toast('已移入回收站');
      c().api.refreshFiles();
      c().api.bumpLists();
      c().onBack();
    };

    return { openOutside, download, browserDownload, star, rename, copy, trash };
  }, [latest]);

  const { live, rawUrl, onEdit } = input;
  const { me, push, locate } = api;
  const send = chat.send;
  const items = useMemo(() => {
    const list: ActionItem[] = [];
    const add = (key: string, label: string, when: boolean, onSelect: () => void, extra: Partial<ActionItem> = {}) => {
      if (when) list.push({ key, label, onSelect, ...extra });
    };
    const downloadable = canDownload(live);
    const editKind = officeEditKind(live);
    const comments = live.comment_count ?? 0;
    add('open', '浏览器打开', !!rawUrl, () => void run.openOutside());
    add('download', '下载', downloadable && canChooseDownloadDirectory(), run.download);
    add('browserDownload', '浏览器下载', downloadable && !canChooseDownloadDirectory(), () => void run.browserDownload());
    add('star', live.starred ? '取消收藏' : '收藏', true, () => void run.star());
    add('share', '分享', canManage(live), () => push({ id: 'shareForm', node: live }), { hint: '链接 · 权限 · 有效期' });
    add('rename', '重命名', canEdit(live), () => void run.rename());
    add('chat', '发送到会话', !!send, () => void send?.(live));
    add('edit', editKind ? officeEditLabel(editKind) : '', !!editKind && !!onEdit, () => onEdit?.(live));
    add('versions', '历史版本', true, () => push({ id: 'versions', node: live }));
    add('locate', '打开所在目录', true, () => locate(live));
    add('tags', '标签', true, () => push({ id: 'nodeTags', node: live }));
    add('collab', '协作者', canManage(live) && !live.collab_inherited, () => push({ id: 'collab', node: live }));
    add('comments', comments > 0 ? `评论 ${comments}` : '评论', canComment(live) && (isTeamNode(live) || isCollabFile(live) || comments > 0), () =>
      push({ id: 'comments', node: live }),
    );
    add('copy', '创建副本', downloadable, () => void run.copy());
    add('trash', '删除', canTrash(live, me.id), () => void run.trash(), { hint: '移入回收站', danger: true });
    return list;
  }, [live, rawUrl, onEdit, me.id, push, locate, send, run]);

  return { items, browserDownload: run.browserDownload };
}
