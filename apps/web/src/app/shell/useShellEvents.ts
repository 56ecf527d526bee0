// What reaches the signed-in frame from outside a click: the desktop shell's commands, queued
// uploads, drops and navigation requests, the in-app deep links of the location hash, the
// opening of notifications and the realtime events. Every listener lives only while the frame
// is mounted, so nothing is handled before sign-in. Each interface answers through the frame's
// navigator; the pages an interface registers decide which hash routes lead to a page.

import { useEffect, useMemo } from 'react';
import {
  clearLocationHash,
  eventNodeIds,
  messageOf,
  navRequestNodeId,
  nodeApi,
  parseAppHash,
  picksFromShell,
  sameData,
  SHELL_EVENT,
  startLogin,
  type Notification,
  type ShellCommandDetail,
  type UploadPick,
} from '@harbex/core';
import { OWNER_PERM } from '@harbex/core/files';
import { isRefreshEvent, WS_EVENT, type WsEnvelope } from '@harbex/shared';
import { inOwnDrive, useLatest, type NavKey } from '@harbex/ui';
import {
  useCurrentFolder,
  useLists,
  useNavigator,
  usePreview,
  useShell,
  useSignedIn,
  useToastFn,
  useUploads,
} from '../frame/FrameContext';
import { createExplorerDrain } from './explorerDrain';

/** A toast's lifetime: notices closer together than this share one toast. */
export const NOTICE_TOAST_GAP_MS = 3000;

export interface ShellEventOptions {
  /** The page a location hash leads to, from the interface's registry. */
  pageOfHash: (hash: string) => NavKey | null;
  /** Where files dropped on the window go now. */
  dropTargetId: () => string;
  reloadNotifications?: () => void;
}

export interface FrameEventHandlers {
  openNotification: (n: Notification) => void;
  onRealtime: (envelope: WsEnvelope) => void;
  onFallbackTick: () => void;
  locateById: (id: string) => Promise<void>;
  commentsById: (nodeId: string, commentId?: string) => Promise<void>;
}

export function useShellEvents(options: ShellEventOptions): FrameEventHandlers {
  const latest = useLatest({
    options,
    folder: useCurrentFolder(),
    toast: useToastFn(),
    lists: useLists(),
    navigator: useNavigator(),
    preview: usePreview(),
    uploads: useUploads(),
    shell: useShell(),
    signedIn: useSignedIn(),
  });

  const handlers = useMemo<FrameEventHandlers>(() => {
    const c = () => latest.current;
    let noticeToastAt = -Infinity;

    const locateById = async (id: string) => {
      try {
        const node = await nodeApi.get(id);
        await c().folder.locate(node, inOwnDrive(node, c().signedIn.me.id));
        c().navigator.showFiles();
      } catch (error) {
        c().toast(messageOf(error), 'err');
      }
    };

    const commentsById = async (nodeId: string, commentId?: string) => {
      try {
        c().navigator.openComments(await nodeApi.get(nodeId), commentId);
      } catch (error) {
        c().toast(messageOf(error), 'err');
      }
    };

    const openNotification = (n: Notification) => {
      const { navigator, preview, toast } = c();
      if (n.type === 'share.inbox' || n.share_id) {
        navigator.openReceivedShares();
        return;
      }
      if (n.type === 'file.urge') {
        navigator.endSearch();
        preview.close();
        navigator.go('follows');
        return;
      }
      if (n.type === 'comment.mention' || n.comment_id) {
        if (!n.node_id) {
          toast('无法打开评论', 'warn');
          return;
        }
        void commentsById(n.node_id, n.comment_id ?? undefined);
        return;
      }
      if (n.node_id) void locateById(n.node_id);
    };

    const refreshEverything = () => {
      void c().folder.refresh();
      c().options.reloadNotifications?.();
      c().lists.bump();
    };

    const onRealtime = (envelope: WsEnvelope) => {
      const x = c();
      if (isRefreshEvent(envelope.event)) {
        refreshEverything();
        // A notice folded from a burst names every node of it: the previewed one may be any.
        const id = x.preview.node?.id;
        if (id && eventNodeIds(envelope).includes(id)) {
          nodeApi
            .get(id)
            .then((fresh) => {
              const shown = c().preview.node;
              if (shown?.id === id && !sameData(shown, fresh)) c().preview.open(fresh);
            })
            .catch(() => undefined);
        }
        return;
      }
      if (envelope.event === WS_EVENT.NOTIFICATION) {
        // A burst of notices (a colleague's batch share) says so once, not once per notice.
        const now = Date.now();
        if (now - noticeToastAt >= NOTICE_TOAST_GAP_MS) x.toast('有一条新通知', 'ok');
        noticeToastAt = now;
        x.options.reloadNotifications?.();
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
  }, [latest]);

  // Shell commands.
  useEffect(() => {
    const onCommand = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as Partial<ShellCommandDetail>;
      const { navigator, uploads, toast } = latest.current;
      switch (detail.cmd) {
        case 'transfers':
          navigator.go('transfers');
          break;
        case 'settings':
        case 'sync':
          navigator.go('settings', { syncSection: detail.cmd === 'sync' });
          break;
        case 'upload': {
          const id = detail.parentId || '0';
          const name = detail.parentName || (id === '0' ? '我的文件' : '当前目录');
          uploads.openDialog([{ id, name, perm: OWNER_PERM }]);
          break;
        }
        case 'files':
          navigator.go('files');
          break;
        case 'toast':
          if (detail.message) toast(detail.message, 'warn');
          break;
        default:
          break;
      }
    };
    window.addEventListener(SHELL_EVENT.COMMAND, onCommand);
    return () => window.removeEventListener(SHELL_EVENT.COMMAND, onCommand);
  }, [latest]);

  // Uploads queued by the file manager: once at mount for what was queued before, then per notice.
  useEffect(() => {
    const drain = createExplorerDrain(() => {
      const { shell, uploads, toast } = latest.current;
      const bridge = shell();
      if (!bridge?.takeExplorerUpload) return null;
      return {
        take: () => bridge.takeExplorerUpload!(),
        openDialog: (target, picks) => uploads.openDialog([{ id: target.id, name: target.name, perm: OWNER_PERM }], picks),
        upload: uploads.run,
        showError: (message) => toast(message, 'err'),
      };
    });
    const announce = () => void drain.announce();
    window.addEventListener(SHELL_EVENT.EXPLORER_UPLOAD, announce);
    announce();
    return () => {
      drain.stop();
      window.removeEventListener(SHELL_EVENT.EXPLORER_UPLOAD, announce);
    };
  }, [latest]);

  // Files dropped on the window.
  useEffect(() => {
    const onDrop = async () => {
      const bridge = latest.current.shell();
      if (!bridge?.consumeDrop) return;
      let picks: UploadPick[];
      try {
        picks = picksFromShell(await bridge.consumeDrop());
      } catch (error) {
        latest.current.toast(messageOf(error), 'err');
        return;
      }
      if (picks.length === 0) return;
      const { uploads, options } = latest.current;
      if (uploads.seedDialog(picks)) return;
      await uploads.run({ targetId: options.dropTargetId(), picks });
    };
    const listener = () => void onDrop();
    window.addEventListener(SHELL_EVENT.DROP, listener);
    return () => window.removeEventListener(SHELL_EVENT.DROP, listener);
  }, [latest]);

  // Navigation requests of the shell (tray, notifications, file manager).
  useEffect(() => {
    let live = true;
    const take = async () => {
      const bridge = latest.current.shell();
      if (!bridge?.takeNav) return;
      let request;
      try {
        request = await bridge.takeNav();
      } catch {
        return;
      }
      const id = navRequestNodeId(request);
      if (!live || !request || !id) return;
      if (request.cmd === 'open-node') {
        await handlers.locateById(id);
      } else if (request.cmd === 'share-node') {
        try {
          latest.current.navigator.openShare(await nodeApi.get(id));
        } catch (error) {
          latest.current.toast(messageOf(error), 'err');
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
  }, [latest, handlers]);

  // In-app deep links: a page's own route, else a node or a comment.
  useEffect(() => {
    const follow = () => {
      const link = parseAppHash();
      const page = latest.current.options.pageOfHash(location.hash);
      if (!link && !page) return;
      // Cleared first, without a second hashchange.
      clearLocationHash();
      if (page) latest.current.navigator.go(page);
      else if (link?.kind === 'comment') void handlers.commentsById(link.nodeId, link.commentId);
      else if (link?.kind === 'node') void handlers.locateById(link.id);
    };
    window.addEventListener('hashchange', follow);
    follow();
    return () => window.removeEventListener('hashchange', follow);
  }, [latest, handlers]);

  return handlers;
}
