// The signed-in mobile frame's state and navigation: tabs, the team-space root, the screen stack,
// the overlays, the back step, deep links, the share offer, realtime and keyboard mode; and the
// `MobileApi` every screen reaches through `useMobile`. The data hooks are the interface-neutral
// ones the wide screen uses too, so they live exactly as long as this frame.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  authApi,
  messageOf,
  nodeApi,
  parseAppHash,
  setProductName,
  setShareClipboardMuted,
  spaceApi,
  type AuthMe,
  type Node,
  type ShareClipboardHit,
} from '@harbex/core';
import { isRefreshEvent, WS_EVENT, type WsEnvelope } from '@harbex/shared';
import { backTopLayer, useLatest, useTransfers } from '@harbex/ui';
import { useNotifications } from '../../app/notifications/useNotifications';
import { usePreferences } from '../../app/preferences/usePreferences';
import { useRealtime } from '../../app/realtime/useRealtime';
import { useShareClipboard } from '../../app/share/useShareClipboard';
import { useUpload } from '../../app/upload/useUpload';
import { useNativeDownloadTracker } from '../../app/transfers/useNativeDownloadTracker';
import { useShellDownloads } from '../../app/transfers/useShellDownloads';
import { isFolder, ROOT_ID } from '../ui';
import { SCREEN_VIEWS } from '../pages/registry';
import { clearHashKeepingState, useBackSentinel } from './history';
import { PANES, type Panes } from '../pages/panes';
import type { AskMark, BackHandle, Chrome, FilesHandle, MobileApi, Screen, ShareSegment, TabKey } from './types';
import { TAB_ORDER } from './types';
import { useDialogs } from './useDialogs';
import { useTagList } from './useTagList';

export const ROOT_NAME = '我的文件';
export const TEAM_TITLE = '团队空间';
const SPACES_PAGE_SIZE = 100;

export type Overlay = 'ask' | 'shares';
export type PaneKey = 'home' | 'files' | 'mine';

export interface HomeProps {
  me: AuthMe;
  /** A share token the gate found in the address. */
  incomingShare?: string | null;
  onShareLatched?: () => void;
  /** The panes to mount; the registered ones by default. */
  panes?: Panes;
}

interface TeamRoot {
  id: string;
  name: string;
}

/** The pane that draws a tab. */
export function paneOf(tab: TabKey): PaneKey {
  return tab === 'home' ? 'home' : tab === 'mine' ? 'mine' : 'files';
}

/** The tabs this user gets with these panes, in tab-bar order; a tab without its pane is not offered. */
export function tabsFor(me: Pick<AuthMe, 'has_org'>, panes: Panes): TabKey[] {
  return TAB_ORDER.filter((tab) => !!panes[paneOf(tab)] && !(tab === 'team' && me.has_org === false));
}

function inTeamSpace(node: Pick<Node, 'space_id'>, me: Pick<AuthMe, 'has_org'>): boolean {
  return !!node.space_id && node.space_id !== '0' && me.has_org !== false;
}

export function useHome({ me: initialMe, incomingShare, onShareLatched, panes = PANES }: HomeProps) {
  const [me, setMe] = useState(initialMe);
  const live = useRef(true);
  const preferences = usePreferences(true);
  const dialogs = useDialogs();
  const { toast } = dialogs;
  const [epoch, setEpoch] = useState(0);
  const bumpLists = useCallback(() => setEpoch((n) => n + 1), []);

  const files = useRef<FilesHandle>(null);
  const ask = useRef<BackHandle>(null);
  const shares = useRef<BackHandle>(null);
  const refreshFiles = useCallback(() => files.current?.refresh(), []);

  const upload = useUpload(me.id, refreshFiles);
  const transfers = useTransfers(true);
  useShellDownloads(toast);
  useNativeDownloadTracker();
  const notifications = useNotifications(true);
  const tagList = useTagList(epoch);
  const [shareUnread, setShareUnreadRaw] = useState(0);
  const setShareUnread = useCallback((n: number) => setShareUnreadRaw(Math.max(0, n)), []);

  const tabs = useMemo(() => tabsFor(me, panes), [me, panes]);
  const [tab, setTab] = useState<TabKey>(() => tabs[0] ?? 'home');
  const [spaceTab, setSpaceTab] = useState<'personal' | 'team'>('personal');
  const [motion, setMotion] = useState({ count: 0, forward: true });
  const [team, setTeam] = useState<{ root: TeamRoot | null; none: boolean }>({ root: null, none: false });
  const [stack, setStack] = useState<Screen[]>([]);
  const [overlay, setOverlay] = useState<Overlay | null>(null);
  const [askMounted, setAskMounted] = useState(false);
  const [askMark, setAskMarkRaw] = useState<AskMark>('idle');
  const [keyboard, setKeyboard] = useState(false);
  const [offer, setOffer] = useState<ShareClipboardHit | null>(null);
  const [openedShare, setOpenedShare] = useState<string | null>(null);
  const [shareSegment, setShareSegment] = useState<{ name: ShareSegment; seq: number }>({ name: 'sent', seq: 0 });
  const [chromes, setChromes] = useState<Partial<Record<PaneKey, Chrome>>>({});

  const now = useLatest({ me, tab, team, stack, overlay, offer, openedShare, tabs });

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    setProductName(me.product_name);
  }, [me.product_name]);

  const reloadMe = useCallback(async () => {
    try {
      const fresh = await authApi.me();
      if (live.current) setMe(fresh);
    } catch {
      // The frame keeps the record it has; the next read may succeed.
    }
  }, []);

  // Screens.
  const push = useCallback((screen: Screen) => {
    // A kind whose screen is not built is never shown, not even as a placeholder.
    if (!SCREEN_VIEWS[screen.id]) return;
    setStack((s) => [...s, screen]);
    setKeyboard(false);
  }, []);
  const pop = useCallback(() => setStack((s) => s.slice(0, -1)), []);
  const preview = useCallback((node: Node) => push({ id: 'preview', node }), [push]);
  const editOffice = useCallback(
    (node: Node) => {
      if (now.current.me.office_edit === 'enabled') push({ id: 'edit', node });
      else toast('在线编辑未开启', 'warn');
    },
    [now, push, toast],
  );

  // Overlays.
  const closeOverlay = useCallback(() => {
    setOverlay(null);
    setKeyboard(false);
  }, []);
  const openAsk = useCallback(() => {
    if (!panes.ask) return;
    setAskMounted(true);
    setOverlay('ask');
    setAskMarkRaw((mark) => (mark === 'busy' ? mark : 'idle'));
  }, [panes.ask]);
  const setAskMark = useCallback((mark: AskMark) => setAskMarkRaw(now.current.overlay === 'ask' && mark !== 'busy' ? 'idle' : mark), [now]);

  // Tabs and the team space.
  const moveTo = useCallback(
    (next: TabKey) => {
      const from = now.current.tab;
      if (next !== from) setMotion((m) => ({ count: m.count + 1, forward: TAB_ORDER.indexOf(next) >= TAB_ORDER.indexOf(from) }));
      if (next === 'personal' || next === 'team') setSpaceTab(next);
      setTab(next);
    },
    [now],
  );

  const fetchTeamRoot = useCallback(async (): Promise<TeamRoot | null> => {
    const page = await spaceApi.list(1, SPACES_PAGE_SIZE);
    const first = page?.list?.[0];
    return first ? { id: first.root_node_id, name: first.name } : null;
  }, []);

  useEffect(() => {
    fetchTeamRoot().then(
      (root) => {
        if (!live.current) return;
        setTeam((t) => (t.root ? t : root ? { root, none: false } : { root: null, none: true }));
      },
      () => undefined,
    );
  }, [fetchTeamRoot]);

  const openTeam = useCallback(async () => {
    const known = now.current.team.root;
    if (known) {
      files.current?.enterRoot(known.id, known.name);
      return;
    }
    try {
      const root = await fetchTeamRoot();
      if (!live.current) return;
      if (!root) {
        setTeam({ root: null, none: true });
        return;
      }
      setTeam({ root, none: false });
      files.current?.enterRoot(root.id, root.name);
    } catch (error) {
      toast(messageOf(error), 'err');
    }
  }, [now, fetchTeamRoot, toast]);

  const goTab = useCallback(
    (next: TabKey) => {
      if (!now.current.tabs.includes(next)) return;
      closeOverlay();
      if (next !== now.current.tab) {
        if (next === 'personal') files.current?.enterRoot(ROOT_ID, ROOT_NAME);
        if (next === 'team') void openTeam();
      }
      moveTo(next);
    },
    [now, closeOverlay, moveTo, openTeam],
  );

  const enterRoot = useCallback((id: string, name: string) => {
    if (id !== ROOT_ID) setTeam({ root: { id, name }, none: false });
    files.current?.enterRoot(id, name);
  }, []);

  const locate = useCallback(
    (node: Node) => {
      setStack([]);
      closeOverlay();
      const inTeam = inTeamSpace(node, now.current.me);
      moveTo(inTeam ? 'team' : 'personal');
      void (async () => {
        try {
          await files.current?.locate(node);
          if (inTeam && node.space_id) {
            const space = await spaceApi.get(node.space_id);
            if (live.current) setTeam({ root: { id: space.root_node_id, name: space.name }, none: false });
          }
        } catch (error) {
          toast(messageOf(error), 'err');
        }
      })();
    },
    [now, closeOverlay, moveTo, toast],
  );

  // The share offer: a link from the address first, then copied links the watcher finds.
  const showOffer = useRef<(hit: ShareClipboardHit) => void>(() => undefined);
  const watch = useShareClipboard(true, (hit) => {
    if (hit.token === now.current.openedShare || now.current.offer) return;
    showOffer.current(hit);
  });
  useEffect(() => {
    showOffer.current = (hit) => {
      now.current.offer = hit;
      watch.note(hit.token);
      setOffer(hit);
    };
  }, [now, watch]);

  const openShares = useCallback(
    (segment: ShareSegment = 'sent') => {
      if (!panes.shares) return;
      setShareSegment((held) => ({ name: segment, seq: held.seq + 1 }));
      setOverlay('shares');
      void watch.look();
    },
    [panes.shares, watch],
  );

  const latched = useLatest(onShareLatched);
  useEffect(() => {
    if (!incomingShare) return;
    showOffer.current({ token: incomingShare, link: location.href });
    latched.current?.();
  }, [incomingShare, latched]);

  // Leaving the top screen for a link or an opened share: a screen that must finish first (the
  // Office editor's save) says when it may go, or keeps the user where they are.
  const leaveSteps = useRef<((then: () => void) => void)[]>([]);
  const holdLeave = useCallback((finish: (then: () => void) => void) => {
    leaveSteps.current.push(finish);
    return () => {
      leaveSteps.current = leaveSteps.current.filter((held) => held !== finish);
    };
  }, []);
  const leaveTop = useCallback((go: () => void) => {
    const finish = leaveSteps.current.at(-1);
    if (finish) finish(go);
    else go();
  }, []);

  const endOffer = useCallback(
    (mute: boolean, open: boolean) => {
      const shown = now.current.offer;
      if (mute) setShareClipboardMuted(true);
      now.current.offer = null;
      setOffer(null);
      if (!open || !shown) return;
      leaveTop(() => {
        setOpenedShare(shown.token);
        setStack([]);
        // A share someone handed over is one received: its list is the one to return to.
        openShares('inbox');
      });
    },
    [now, openShares, leaveTop],
  );

  // Back: dialogs, the top screen, an overlay (after its own steps), then the files pane.
  const screenSteps = useRef<(() => boolean)[]>([]);
  const holdBack = useCallback((step: () => boolean) => {
    screenSteps.current.push(step);
    return () => {
      screenSteps.current = screenSteps.current.filter((held) => held !== step);
    };
  }, []);

  const backStep = useCallback((): boolean => {
    if (dialogs.cancelOpen()) return true;
    // Any open sheet, dialog or picker, of whichever pane or screen, closes before anything moves.
    if (backTopLayer()) return true;
    const { stack: screens, overlay: open, tab: current } = now.current;
    if (screens.length) {
      const held = screenSteps.current.at(-1);
      if (!held?.()) pop();
      return true;
    }
    if (open) {
      if ((open === 'ask' ? ask : shares).current?.back()) return true;
      closeOverlay();
      return true;
    }
    if (current === 'personal' || current === 'team') return files.current?.back() ?? false;
    return false;
  }, [dialogs, now, pop, closeOverlay]);

  // Deep links, at mount and on every change of the hash.
  const openLink = useLatest(() => {
    const link = parseAppHash(location.hash);
    if (!link) return;
    clearHashKeepingState();
    leaveTop(() => {
      if (link.kind === 'notifications') {
        if (SCREEN_VIEWS.notes) setStack((s) => (s.some((screen) => screen.id === 'notes') ? s : [...s, { id: 'notes' }]));
        return;
      }
      if (link.kind === 'comment') {
        nodeApi.get(link.nodeId).then(
          (node) => push({ id: 'comments', node, commentId: link.commentId }),
          () => toast('无法打开评论', 'err'),
        );
        return;
      }
      // A folder opens where it lives; only a file is previewed.
      nodeApi.get(link.id).then(
        (node) => (isFolder(node) ? locate(node) : preview(node)),
        () => undefined,
      );
    });
  });
  useEffect(() => {
    const onHash = () => openLink.current();
    onHash();
    window.addEventListener('hashchange', onHash);
    return () => window.removeEventListener('hashchange', onHash);
  }, [openLink]);
  // After the links: its entry leaves the hash behind.
  useBackSentinel(backStep);

  // Realtime: events carry ids only, so what shows them reloads.
  const { refresh: refreshNotes } = notifications;
  const onEvent = useCallback(
    (envelope: WsEnvelope) => {
      if (isRefreshEvent(envelope.event)) {
        refreshFiles();
        void refreshNotes();
        bumpLists();
        return;
      }
      if (envelope.event === WS_EVENT.NOTIFICATION) {
        toast('有一条新通知');
        void refreshNotes();
        return;
      }
      if (envelope.event === WS_EVENT.SESSION_REVOKED) toast('会话已失效，正在重新登录', 'err');
    },
    [refreshFiles, refreshNotes, bumpLists, toast],
  );
  useRealtime({
    enabled: true,
    onEvent,
    onFallbackTick: () => {
      refreshFiles();
      void refreshNotes();
    },
  });

  const onChrome = useMemo(() => {
    const of = (key: PaneKey) => (chrome: Chrome) => setChromes((c) => ({ ...c, [key]: chrome }));
    return { home: of('home'), files: of('files'), mine: of('mine') };
  }, []);

  const api: MobileApi = useMemo(
    () => ({
      me,
      reloadMe,
      prefs: preferences.prefs,
      patchPrefs: preferences.patch,
      toast,
      confirm: dialogs.confirm,
      prompt: dialogs.prompt,
      push,
      pop,
      holdBack,
      holdLeave,
      preview,
      editOffice,
      locate,
      enterRoot,
      refreshFiles,
      listsEpoch: epoch,
      bumpLists,
      upload,
      transfers,
      unreadNotes: notifications.unread,
      refreshNotes: () => void refreshNotes(),
      shareUnread,
      setShareUnread,
      askMark,
      setAskMark,
      tags: tagList.tags,
      reloadTags: tagList.reload,
      goTab,
      openShares,
    }),
    [
      me,
      reloadMe,
      preferences.prefs,
      preferences.patch,
      toast,
      dialogs.confirm,
      dialogs.prompt,
      push,
      pop,
      holdBack,
      holdLeave,
      preview,
      editOffice,
      locate,
      enterRoot,
      refreshFiles,
      epoch,
      bumpLists,
      upload,
      transfers,
      notifications.unread,
      refreshNotes,
      shareUnread,
      setShareUnread,
      askMark,
      setAskMark,
      tagList.tags,
      tagList.reload,
      goTab,
      openShares,
    ],
  );

  return {
    api,
    panes,
    tabs,
    tab,
    spaceTab,
    motion,
    team,
    stack,
    overlay,
    askMounted,
    keyboard,
    setKeyboard,
    offer,
    endOffer,
    openedShare,
    shareSegment,
    chromes,
    onChrome,
    dialogs,
    refs: { files, ask, shares },
    openAsk,
    closeOverlay,
    backStep,
  };
}

export type HomeState = ReturnType<typeof useHome>;
