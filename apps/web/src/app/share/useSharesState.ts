// What the signed-in frame keeps about sharing across pages: the shares section's tab and the
// received share open inside it, the inbox's unread count (always the service's number), the one
// share offer on screen and the share dialog of a file. The clipboard watcher lives here for the
// life of the frame, so a copied link is offered once.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { setShareClipboardMuted, shareApi, type Node, type ShareClipboardHit } from '@harbex/core';
import { useLoader } from '@harbex/ui';
import { contextSlot } from '../frame/contextSlot';
import { useShareClipboard } from './useShareClipboard';

export type SharesTab = 'sent' | 'received';

export interface SharesState {
  tab: SharesTab;
  setTab: (tab: SharesTab) => void;
  /** The received share shown inside the shares section, or null. */
  openToken: string | null;
  openEmbedded: (token: string) => void;
  closeEmbedded: () => void;
  /** Unread received shares, as the service counts them. */
  unread: number;
  setUnread: (count: number) => void;
  /** The copied or addressed link offered to the user, or null. */
  offer: ShareClipboardHit | null;
  /** Offers a link unless one is showing or it is the share already open. */
  offerLink: (hit: ShareClipboardHit) => void;
  /** Closes the offer; with `open` the share is shown inside the client. */
  endOffer: (mute: boolean, open: boolean) => void;
  /** Looks at the clipboard once for a copied share link. */
  look: () => void;
  /** The item whose share dialog is open. */
  shareNode: Node | null;
  openShareDialog: (node: Node) => void;
  closeShareDialog: () => void;
}

export interface SharesStateOptions {
  /** The flat lists' freshness counter: every change reads the unread count again. */
  epoch: number;
  /** Shows the shares section on its received tab (the frame's navigation). */
  showReceived: () => void;
  readClipboard?: () => Promise<string>;
}

export function useSharesState({ epoch, showReceived, readClipboard }: SharesStateOptions): SharesState {
  const [tab, setTab] = useState<SharesTab>('sent');
  const [openToken, setOpenToken] = useState<string | null>(null);
  const [offer, setOffer] = useState<ShareClipboardHit | null>(null);
  const [shareNode, setShareNode] = useState<Node | null>(null);
  const held = useRef({ offer, openToken, showReceived });
  useEffect(() => {
    held.current = { offer, openToken, showReceived };
  });

  const count = useLoader(async () => (await shareApi.inbox({ page: 1, page_size: 1 })).unread_count ?? 0, [epoch], { initial: 0 });
  const { update } = count;
  const setUnread = useCallback((n: number) => update(() => Math.max(0, n)), [update]);

  const offerLink = useCallback((hit: ShareClipboardHit) => {
    if (held.current.offer || hit.token === held.current.openToken) return;
    held.current.offer = hit;
    setOffer(hit);
  }, []);
  const watch = useShareClipboard(true, offerLink, readClipboard);

  const offerAndNote = useCallback(
    (hit: ShareClipboardHit) => {
      watch.note(hit.token);
      offerLink(hit);
    },
    [watch, offerLink],
  );

  const endOffer = useCallback((mute: boolean, open: boolean) => {
    const shown = held.current.offer;
    if (mute) setShareClipboardMuted(true);
    held.current.offer = null;
    setOffer(null);
    if (open && shown) {
      held.current.showReceived();
      setTab('received');
      setOpenToken(shown.token);
    }
  }, []);

  const look = useCallback(() => void watch.look(), [watch]);
  const closeEmbedded = useCallback(() => setOpenToken(null), []);
  const closeShareDialog = useCallback(() => setShareNode(null), []);

  return useMemo(
    () => ({
      tab,
      setTab,
      openToken,
      openEmbedded: setOpenToken,
      closeEmbedded,
      unread: count.data,
      setUnread,
      offer,
      offerLink: offerAndNote,
      endOffer,
      look,
      shareNode,
      openShareDialog: setShareNode,
      closeShareDialog,
    }),
    [tab, openToken, closeEmbedded, count.data, setUnread, offer, offerAndNote, endOffer, look, shareNode, closeShareDialog],
  );
}

const [SharesContext, useShares] = contextSlot<SharesState>('Shares', 'the signed-in frame');
export { SharesContext, useShares };
