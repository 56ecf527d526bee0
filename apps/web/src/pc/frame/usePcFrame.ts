// The wide-screen frame's state: the page on screen, the list presentation, the team space, the
// preview, the frame's dialogs, and the interface-neutral services (user, toast, confirmation,
// folder, uploads, lists) the pages reach through the frame's hooks. Switching pages is one rule
// for every page; what a page does on entering is its registry entry's business.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { desktopShell, isInImWebview, setProductName, type AuthMe, type Node, type Space } from '@harbex/core';
import { PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { NAV_GROUPS, useToast, type ControlAction, type NavKey, type ViewMode } from '@harbex/ui';
import { useFiles } from '../../app/files/useFiles';
import type { FrameValue, PendingConfirm } from '../../app/frame/FrameContext';
import { useListsFreshness } from '../../app/frame/listsFreshness';
import { usePreferences } from '../../app/preferences/usePreferences';
import { useSignedInRecord } from '../../app/frame/useSignedInRecord';
import { useSearchBox } from '../../app/search/useSearchBox';
import { useSharesState, type SharesState } from '../../app/share/useSharesState';
import { useTransferCenter } from '../../app/transfers/useTransferCenter';
import { useUploadCenter } from '../../app/upload/useUploadCenter';
import { useMyTags } from '../../app/tags/useTagActions';
import { useNotifications } from '../../app/notifications/useNotifications';
import { useNameConflict } from '../upload';
import { PAGES, pageFor } from '../pages/registry';
import type { HostFacts, PageFacts, PcPage } from '../pages/types';
import { useKeptPages } from './KeptPages';
import type { PcFrameValue } from './PcFrameContext';

export const ALL_NAV_KEYS: readonly NavKey[] = NAV_GROUPS.flatMap((g) => g.entries.map((e) => e.key));

export interface OpenDialogs {
  newFolder: boolean;
  moveIds: string[] | null;
  control: { action: ControlAction; node: Node } | null;
  confirm: PendingConfirm | null;
  /** The file whose comments are shown, with the comment a link or notification pointed at. */
  comments: { node: Node; focusId?: string } | null;
  /** The document in the office editor, apart from the preview so a read-only view is never taken for a writable one. */
  editNode: Node | null;
  officeWizard: boolean;
}

export function usePcFrame(initialMe: AuthMe, pages: Readonly<Partial<Record<NavKey, PcPage>>> = PAGES) {
  const signedIn = useSignedInRecord(initialMe);
  const { me } = signedIn;
  const im = isInImWebview();
  const { items: toastItems, push: toast } = useToast();
  const preferences = usePreferences(true);
  const { prefs } = preferences;
  const folder = useFiles(PERSONAL_ROOT_ID, prefs.default_sort);
  const lists = useListsFreshness();
  const search = useSearchBox();
  const [nav, setNav] = useState<NavKey>('files');
  // Set by the shell's "sync" command: the settings page then opens on its sync section.
  const [syncSection, setSyncSection] = useState(false);
  const [mode, setMode] = useState<ViewMode>('list');
  const [checked, setCheckedState] = useState<ReadonlySet<string>>(() => new Set());
  const [space, setSpace] = useState<Space | null>(null);
  const [spacesCount, setSpacesCount] = useState(0);
  const [previewNode, setPreviewNode] = useState<Node | null>(null);
  const [dialogs, setDialogs] = useState<OpenDialogs>({ newFolder: false, moveIds: null, control: null, confirm: null, comments: null, editNode: null, officeWizard: false });
  const conflict = useNameConflict();
  const notifications = useNotifications(true);

  const host: HostFacts = useMemo(() => ({ me, im, inShell: !!desktopShell() }), [me, im]);
  const facts: PageFacts = useMemo(() => ({ space: nav === 'teams' ? space : null }), [nav, space]);
  const page = pageFor(nav, host, pages);
  const kept = useKeptPages(nav, !!search.search, pages);

  useEffect(() => {
    setProductName(me.product_name);
  }, [me.product_name]);

  const { reread } = signedIn;
  useEffect(() => {
    // Settings an administrator changed (the screen watermark above all) apply without a reload.
    const onVisible = () => {
      if (document.visibilityState === 'visible') reread();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, [reread]);

  // The transfer center needs the engine, the engine's flow opens the center's drawer.
  const drawer = useRef<() => void>(() => undefined);
  const uploads = useUploadCenter({
    userId: me.id,
    folderId: folder.folderId,
    reloadFolder: folder.refresh,
    onTeamsPage: nav === 'teams',
    chooseStrategy: conflict.choose,
    openDrawer: () => drawer.current(),
    toast,
    onUploaded: reread,
    shell: desktopShell,
  });
  const transfers = useTransferCenter(uploads.handle, toast);
  const { openDrawer } = transfers;
  useEffect(() => {
    drawer.current = openDrawer;
  }, [openDrawer]);
  const refreshTasks = transfers.tasks.refresh;
  const reloadTasks = useCallback(() => void refreshTasks(), [refreshTasks]);

  const setChecked = useCallback((ids: Set<string>) => setCheckedState(ids), []);
  const clearSelection = useCallback(() => setCheckedState(new Set()), []);
  const endSearch = search.clear;
  const leaveSpaceRoot = useCallback(() => {
    if (space) folder.enterRoot(PERSONAL_ROOT_ID, ROOT_LABEL);
  }, [space, folder]);

  // The shares section's state is made after the navigation it uses; the navigation reaches it here.
  const sharesNow = useRef<SharesState | null>(null);
  const go = useCallback(
    (key: NavKey, options?: { syncSection?: boolean }) => {
      const target = pageFor(key, host, pages);
      // A page that is not built, or that this user or host cannot use, is not reachable.
      if (!target) return;
      endSearch();
      setPreviewNode(null);
      // What was ticked on one page is not on screen on the next, so no action may act on it there.
      clearSelection();
      lists.bump();
      const shares = sharesNow.current;
      shares?.closeEmbedded();
      (target.enter ?? (({ leaveSpaceRoot: leave }) => leave()))({
        folder,
        space,
        reloadTasks,
        leaveSpaceRoot,
        shares: shares ? { show: shares.setTab, look: shares.look } : undefined,
      });
      setNav(key);
      setSyncSection(!!options?.syncSection);
    },
    [host, pages, endSearch, clearSelection, lists, folder, space, reloadTasks, leaveSpaceRoot],
  );

  const shares = useSharesState({ epoch: lists.epoch, showReceived: () => go('shares') });
  useEffect(() => {
    sharesNow.current = shares;
  });
  const { openShareDialog, setTab: setSharesTab, look: lookForShareLink } = shares;

  const showFiles = useCallback(() => {
    setNav('files');
    endSearch();
  }, [endSearch]);

  const enterSpace = useCallback(
    (chosen: Space) => {
      setSpace(chosen);
      folder.enterRoot(chosen.root_node_id, chosen.name);
      setNav('teams');
      endSearch();
    },
    [folder, endSearch],
  );
  const leaveSpace = useCallback(() => {
    setSpace(null);
    setPreviewNode(null);
    endSearch();
  }, [endSearch]);

  const confirm = useCallback((pending: PendingConfirm) => setDialogs((d) => ({ ...d, confirm: pending })), []);
  // The service takes a deleted tag off every file: each list that shows tags reads them again.
  const { refresh: refreshFolder } = folder;
  const { bump: bumpLists } = lists;
  const tagDeleted = useCallback(() => {
    void refreshFolder();
    bumpLists();
  }, [refreshFolder, bumpLists]);
  const tags = useMyTags(confirm, toast, tagDeleted);

  const frame: FrameValue = {
    signedIn,
    toast,
    confirm,
    shell: desktopShell,
    folder,
    lists,
    uploads,
    transfers: useMemo(() => ({ reloadTasks, openDrawer }), [reloadTasks, openDrawer]),
    navigator: useMemo(
      () => ({
        showFiles,
        go,
        endSearch,
        openReceivedShares: () => {
          endSearch();
          setPreviewNode(null);
          leaveSpaceRoot();
          lists.bump();
          go('shares');
          setSharesTab('received');
          lookForShareLink();
        },
        openComments: (node: Node, commentId?: string) => setDialogs((d) => ({ ...d, comments: { node, focusId: commentId } })),
        openShare: (node: Node) => {
          openShareDialog(node);
          lists.bump();
        },
        clearSelection,
      }),
      [showFiles, go, endSearch, leaveSpaceRoot, lists, clearSelection, openShareDialog, setSharesTab, lookForShareLink],
    ),
    preview: useMemo(() => ({ node: previewNode, open: setPreviewNode, close: () => setPreviewNode(null) }), [previewNode]),
  };

  const pc: PcFrameValue = {
    page: useMemo(() => ({ nav, go, syncSection }), [nav, go, syncSection]),
    list: useMemo(
      () => ({ mode, setMode, checked, setChecked, density: prefs.density, defaultSort: prefs.default_sort, tagColors: tags.colors }),
      [mode, checked, setChecked, prefs.density, prefs.default_sort, tags.colors],
    ),
    space: useMemo(() => ({ space, enter: enterSpace, leave: leaveSpace, count: spacesCount, setCount: setSpacesCount }), [space, enterSpace, leaveSpace, spacesCount]),
    search,
    dialogs: useMemo(
      () => ({
        newFolder: () => setDialogs((d) => ({ ...d, newFolder: true })),
        move: (ids: string[]) => setDialogs((d) => ({ ...d, moveIds: ids })),
        control: (action: ControlAction, node: Node) => setDialogs((d) => ({ ...d, control: { action, node } })),
        editOffice: (node: Node) => {
          setPreviewNode(null);
          setDialogs((d) => ({ ...d, editNode: node }));
        },
        newOffice: () => setDialogs((d) => ({ ...d, officeWizard: true })),
      }),
      [],
    ),
  };

  const closeDialog = useCallback((which: keyof OpenDialogs) => setDialogs((d) => ({ ...d, [which]: typeof d[which] === 'boolean' ? false : null })), []);

  return { frame, pc, host, facts, page, pages, nav, im, toastItems, transfers, uploads, conflict, tags, dialogs, closeDialog, preferences, notifications, kept, shares };
}

export type PcFrameState = ReturnType<typeof usePcFrame>;

