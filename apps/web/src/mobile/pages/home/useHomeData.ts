// What the home pane shows above and in its sections: the four cards' counts and the short recent
// and collaboration lists. The six requests go out together and each one that fails only leaves
// its part empty (a count of 0, no rows, the frame's own unread count); one that could not reach
// the service keeps what the part showed, since nothing went away with the connection.

import { useEffect, useRef, useState } from 'react';
import { isUnreachable, nodeApi, shareApi, trashApi, type Node } from '@harbex/core';
import { useLoader, type LoaderState } from '@harbex/ui';
import { loadRecent } from '../lists/loaders';

/** The collaboration list is asked for at least this many rows, to tell whether the section exists. */
export const COLLAB_MIN_LIMIT = 20;

export interface HomeData {
  recent: Node[];
  collab: Node[];
  collabTotal: number;
  trash: number;
  starred: number;
  shares: number;
  /** Unread incoming shares; null when the inbox call failed. */
  unread: number | null;
}

const EMPTY: HomeData = { recent: [], collab: [], collabTotal: 0, trash: 0, starred: 0, shares: 0, unread: null };

const valueOf = <T,>(result: PromiseSettledResult<T>): T | null => (result.status === 'fulfilled' ? result.value : null);
const totalOf = (data: { total?: number } | null | undefined): number => (typeof data?.total === 'number' ? data.total : 0);
const lost = (result: PromiseSettledResult<unknown>): boolean => result.status === 'rejected' && isUnreachable(result.reason);

/** `held` is what the pane shows now: a part whose call could not reach the service keeps it. */
export async function loadHome(preview: number, held: HomeData = EMPTY): Promise<HomeData> {
  const [recent, trash, starred, shares, inbox, collab] = await Promise.allSettled([
    loadRecent(preview),
    trashApi.list(1, 1),
    nodeApi.starred({ limit: 1 }),
    shareApi.list({ page: 1, page_size: 1 }),
    shareApi.inbox({ page: 1, page_size: 1 }),
    nodeApi.collab({ limit: Math.max(preview, COLLAB_MIN_LIMIT) }),
  ]);
  const collabData = valueOf(collab);
  const unread = valueOf(inbox)?.unread_count;
  return {
    recent: lost(recent) ? held.recent : (valueOf(recent) ?? []),
    collab: lost(collab) ? held.collab : Array.isArray(collabData?.list) ? collabData.list : [],
    collabTotal: lost(collab) ? held.collabTotal : totalOf(collabData),
    trash: lost(trash) ? held.trash : totalOf(valueOf(trash)),
    starred: lost(starred) ? held.starred : totalOf(valueOf(starred)),
    shares: lost(shares) ? held.shares : totalOf(valueOf(shares)),
    unread: typeof unread === 'number' ? unread : null,
  };
}

/**
 * Loads on mounting, each time the pane becomes active again, and whenever the lists' epoch or the
 * preview count changes. A successful inbox count is handed to `onUnread`.
 */
export function useHomeData(active: boolean, epoch: number, preview: number, onUnread: (count: number) => void): LoaderState<HomeData> {
  const [visit, setVisit] = useState(0);
  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) setVisit((n) => n + 1);
    wasActive.current = active;
  }, [active]);

  const shown = useRef(EMPTY);
  const home = useLoader(() => loadHome(preview, shown.current), [epoch, preview, visit], {
    initial: EMPTY,
    onLoaded: (data) => {
      if (data.unread !== null) onUnread(data.unread);
    },
  });
  shown.current = home.data;
  return home;
}
