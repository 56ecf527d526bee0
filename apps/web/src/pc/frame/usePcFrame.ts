// The wide-screen frame's state: the page on screen, the list presentation, the team space, the
// preview, the frame's dialogs, and the interface-neutral services (user, toast, confirmation,
// folder, uploads, lists) the pages reach through the frame's hooks. Switching pages is one rule
// for every page; what a page does on entering is its registry entry's business.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { desktopShell, isInImWebview, meApi, setProductName, type AuthMe, type Node, type Preferences, type Space } from '@harbex/core';
import { PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { NAV_GROUPS, useToast, type ControlAction, type NavKey, type ViewMode } from '@harbex/ui';
import { useFiles } from '../../app/files/useFiles';
import type { FrameValue, PendingConfirm } from '../../app/frame/FrameContext';
import { useListsFreshness } from '../../app/frame/listsFreshness';
import { useSignedInRecord } from '../../app/frame/useSignedInRecord';
import { useSearchBox } from '../../app/search/useSearchBox';
import { useTransferCenter } from '../../app/transfers/useTransferCenter';
import { useUploadCenter } from '../../app/upload/useUploadCenter';
import { useMyTags } from '../../app/tags/useTagActions';
import { useNameConflict } from '../upload';
import { PAGES, pageFor } from '../pages/registry';
import type { HostFacts, PageFacts, PcPage } from '../pages/types';
import type { PcFrameValue } from './PcFrameContext';

export const ALL_NAV_KEYS: readonly NavKey[] = NAV_GROUPS.flatMap((g) => g.entries.map((e) => e.key));

export interface OpenDialogs {
  newFolder: boolean;
  moveIds: string[] | null;
  control: { action: ControlAction; node: Node } | null;
  confirm: PendingConfirm | null;
}

export function usePcFrame(initialMe: AuthMe, pages: Readonly<Partial<Record<NavKey, PcPage>>> = PAGES) {
  const signedIn = useSignedInRecord(initialMe);
  const { me } = signedIn;
  const im = isInImWebview();
  const { items: toastItems, push: toast } = useToast();
  const [prefs, setPrefs] = useState<Preferences>({});
  const folder = useFiles(PERSONAL_ROOT_ID, prefs.default_sort);
  const lists = useListsFreshness();
  const search = useSearchBox();
  const [nav, setNav] = useState<NavKey>('files');
  const [mode, setMode] = useState<ViewMode>('list');
  const [checked, setCheckedState] = useState<ReadonlySet<string>>(() => new Set());
  const [space, setSpace] = useState<Space | null>(null);
  const [spacesCount, setSpacesCount] = useState(0);
  const [previewNode, setPreviewNode] = useState<Node | null>(null);
  const [dialogs, setDialogs] = useState<OpenDialogs>({ newFolder: false, moveIds: null, control: null, confirm: null });
  const conflict = useNameConflict();

  const host: HostFacts = useMemo(() => ({ me, im, inShell: !!desktopShell() }), [me, im]);
  const facts: PageFacts = useMemo(() => ({ space: nav === 'teams' ? space : null }), [nav, space]);
  const page = pageFor(nav, host, pages);

  useEffect(() => {
    meApi.getPreferences().then(setPrefs, () => undefined);
  }, []);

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

  const go = useCallback(
    (key: NavKey) => {
      const target = pageFor(key, host, pages);
      // A page that is not built, or that this user or host cannot use, is not reachable.
      if (!target) return;
      endSearch();
      setPreviewNode(null);
      lists.bump();
      (target.enter ?? (({ leaveSpaceRoot: leave }) => leave()))({ folder, space, reloadTasks, leaveSpaceRoot });
      setNav(key);
    },
    [host, pages, endSearch, lists, folder, space, reloadTasks, leaveSpaceRoot],
  );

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
  const tags = useMyTags(confirm, toast);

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
        },
        // The comments dialog and the share dialog come with their pages.
        openComments: () => undefined,
        openShare: () => undefined,
        clearSelection,
      }),
      [showFiles, go, endSearch, leaveSpaceRoot, lists, clearSelection],
    ),
    preview: useMemo(() => ({ node: previewNode, open: setPreviewNode, close: () => setPreviewNode(null) }), [previewNode]),
  };

  const pc: PcFrameValue = {
    page: useMemo(() => ({ nav, go }), [nav, go]),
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
      }),
      [],
    ),
  };

  const closeDialog = useCallback((which: keyof OpenDialogs) => setDialogs((d) => ({ ...d, [which]: which === 'newFolder' ? false : null })), []);

  return { frame, pc, host, facts, page, pages, nav, im, toastItems, transfers, uploads, conflict, tags, dialogs, closeDialog };
}

export type PcFrameState = ReturnType<typeof usePcFrame>;

