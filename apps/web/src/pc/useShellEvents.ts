// What reaches the signed-in frame from outside a click: the desktop shell's commands, queued
// uploads, drops and navigation requests, the in-app deep links of the location hash, the
// opening of notifications and the realtime events. Every listener lives only while the frame
// is mounted, so nothing is handled before sign-in.

import { useEffect, useMemo } from 'react';
import {
  desktopShell,
  messageOf,
  navRequestNodeId,
  nodeApi,
  picksFromShell,
  SHELL_EVENT,
  startLogin,
  type Node,
  type Notification,
  type ShellCommandDetail,
  type UploadPick,
} from '@harbex/core';
import { clearLocationHash, parseAppHash } from '@harbex/core/hash';
import { OWNER_PERM } from '@harbex/core/files/listing';
import { isRefreshEvent, WS_EVENT, type WsEnvelope } from '@harbex/shared';
import type { NavKey, ToastKind } from '@harbex/ui';
import { createExplorerDrain } from './explorerDrain';
import type { UploadFlowArgs } from './uploadFlow';
import type { FolderCrumb } from './uploadTargets';
import type { FilesState } from './useFiles';
import { useLatestRef } from './useLatestRef';

export interface EventContext {
  files: FilesState;
  toast: (text: string, kind?: ToastKind) => void;
  bumpEpoch: () => void;
  switchNav: (key: NavKey, opts?: { syncSection?: boolean }) => void;
  showFiles: () => void;
  endSearch: () => void;
  closePreview: () => void;
  previewNode: Node | null;
  replacePreview: (node: Node) => void;
  /** Opens the received tab of the shares view, leaving any space. */
  openReceivedShares: () => void;
  openComments: (node: Node, commentId?: string) => void;
  openShare: (node: Node) => void;
  /** Opens the upload dialog on a folder, optionally with picks already listed. */
  openUploadDialog: (chain: FolderCrumb[], seed?: UploadPick[]) => void;
  uploadDialogOpen: boolean;
  seedUploadDialog: (picks: UploadPick[]) => void;
  /** The upload flow; absent while the frame has no upload engine. */
  upload?: (args: UploadFlowArgs) => Promise<void>;
  dropTargetId: () => string;
  reloadNotifications?: () => void;
}

export function useShellEvents(context: EventContext) {
  const ref = useLatestRef(context);

  const handlers = useMemo(() => {
    const c = () => ref.current;

    const locateById = async (id: string) => {
      try {
        const node = await nodeApi.get(id);
        await c().files.locate(node);
        c().showFiles();
      } catch (error) {
        c().toast(messageOf(error), 'err');
      }
    };

    const commentsById = async (nodeId: string, commentId?: string) => {
      try {
        c().openComments(await nodeApi.get(nodeId), commentId);
      } catch (error) {
        c().toast(messageOf(error), 'err');
      }
    };

    const openNotification = (n: Notification) => {
      const x = c();
      if (n.type === 'share.inbox' || n.share_id) {
        x.openReceivedShares();
        return;
      }
      if (n.type === 'file.urge') {
        x.endSearch();
        x.closePreview();
        x.switchNav('follows');
        return;
      }
      if (n.type === 'comment.mention' || n.comment_id) {
        if (!n.node_id) {
          x.toast('无法打开评论', 'warn');
          return;
        }
        void commentsById(n.node_id, n.comment_id ?? undefined);
        return;
      }
      if (n.node_id) void locateById(n.node_id);
    };

    const refreshEverything = () => {
      void c().files.refresh();
      c().reloadNotifications?.();
      c().bumpEpoch();
    };

    const onRealtime = (envelope: WsEnvelope) => {
      const x = c();
      if (isRefreshEvent(envelope.event)) {
        refreshEverything();
        const id = typeof envelope.data?.node_id === 'string' ? envelope.data.node_id : '';
        const shown = x.previewNode;
        if (id && shown && shown.id === id) {
          nodeApi
            .get(id)
            .then((fresh) => {
              if (c().previewNode?.id === id) c().replacePreview(fresh);
            })
            .catch(() => undefined);
        }
        return;
      }
      if (envelope.event === WS_EVENT.NOTIFICATION) {
        x.toast('有一条新通知', 'ok');
        x.reloadNotifications?.();
        return;
      }
      if (envelope.event === WS_EVENT.SESSION_REVOKED) {
        x.toast('会话已失效，正在重新登录', 'err');
        try {
          startLogin().catch(() => undefined);
        } catch {
          // Shown either way; the login may not be startable here.
        }
      }
    };

    return { openNotification, onRealtime, onFallbackTick: refreshEverything, locateById, commentsById };
  }, [ref]);

  // Shell commands.
  useEffect(() => {
    const onCommand = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as Partial<ShellCommandDetail>;
      const x = ref.current;
      switch (detail.cmd) {
        case 'transfers':
          x.switchNav('transfers');
          break;
        case 'settings':
        case 'sync':
          x.switchNav('settings', { syncSection: detail.cmd === 'sync' });
          break;
        case 'upload': {
          const id = detail.parentId || '0';
          const name = detail.parentName || (id === '0' ? '我的文件' : '当前目录');
          x.openUploadDialog([{ id, name, perm: OWNER_PERM }]);
          break;
        }
        case 'files':
          x.switchNav('files');
          break;
        case 'toast':
          if (detail.message) x.toast(detail.message, 'warn');
          break;
        default:
          break;
      }
    };
    window.addEventListener(SHELL_EVENT.COMMAND, onCommand);
    return () => window.removeEventListener(SHELL_EVENT.COMMAND, onCommand);
  }, [ref]);

  // Uploads queued by the file manager: once at mount for what was queued before, then per notice.
  useEffect(() => {
    const drain = createExplorerDrain(() => {
      const shell = desktopShell();
      const x = ref.current;
      if (!shell?.takeExplorerUpload || !x.upload) return null;
      const upload = x.upload;
      return {
        take: () => shell.takeExplorerUpload!(),
        openDialog: (target, picks) => x.openUploadDialog([{ id: target.id, name: target.name, perm: OWNER_PERM }], picks),
        upload,
        showError: (message) => x.toast(message, 'err'),
      };
    });
    const announce = () => void drain.announce();
    window.addEventListener(SHELL_EVENT.EXPLORER_UPLOAD, announce);
    announce();
    return () => {
      drain.stop();
      window.removeEventListener(SHELL_EVENT.EXPLORER_UPLOAD, announce);
    };
  }, [ref]);

  // Files dropped on the window.
  useEffect(() => {
    const onDrop = async () => {
      const shell = desktopShell();
      if (!shell?.consumeDrop) return;
      let picks: UploadPick[];
      try {
        picks = picksFromShell(await shell.consumeDrop());
      } catch (error) {
        ref.current.toast(messageOf(error), 'err');
        return;
      }
      if (picks.length === 0) return;
      const x = ref.current;
      if (x.uploadDialogOpen) {
        x.seedUploadDialog(picks);
        return;
      }
      if (!x.upload) return;
      await x.upload({ targetId: x.dropTargetId(), picks });
    };
    const listener = () => void onDrop();
    window.addEventListener(SHELL_EVENT.DROP, listener);
    return () => window.removeEventListener(SHELL_EVENT.DROP, listener);
  }, [ref]);

  // Navigation requests of the shell (tray, notifications, file manager).
  useEffect(() => {
    let live = true;
    const take = async () => {
      const shell = desktopShell();
      if (!shell?.takeNav) return;
      let request;
      try {
        request = await shell.takeNav();
      } catch {
        return;
      }
      const id = navRequestNodeId(request);
      if (!live || !request || !id) return;
      if (request.cmd === 'open-node') {
        await handlers.locateById(id);
      } else if (request.cmd === 'share-node') {
        try {
          ref.current.openShare(await nodeApi.get(id));
        } catch (error) {
          ref.current.toast(messageOf(error), 'err');
        }
      }
    };
    const listener = () => void take();
    window.addEventListener(SHELL_EVENT.NAV, listener);
    void take();
    return () => {
      live = false;
      window.removeEventListener(SHELL_EVENT.NAV, listener);
    };
  }, [ref, handlers]);

  // In-app deep links.
  useEffect(() => {
    const follow = () => {
      const link = parseAppHash();
      if (!link) return;
      // Cleared first, without a second hashchange.
      clearLocationHash();
      if (link.kind === 'notifications') ref.current.switchNav('notifications');
      else if (link.kind === 'comment') void handlers.commentsById(link.nodeId, link.commentId);
      else void handlers.locateById(link.id);
    };
    window.addEventListener('hashchange', follow);
    follow();
    return () => window.removeEventListener('hashchange', follow);
  }, [ref, handlers]);

  return handlers;
}
