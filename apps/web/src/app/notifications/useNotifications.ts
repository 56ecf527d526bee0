// The state behind the bell: the unread notifications of the first page and the service's count.
// The service's count is the only truth: realtime events and polling only make the hook fetch
// again, and an optimistic change is undone by fetching, never by reverting locally. Bursts of
// events start overlapping fetches, so only the newest request may write.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { messageOf, notificationApi, NOTIFICATIONS_LOAD_FAILED, NOTIFICATIONS_PAGE_SIZE, sameData, type Notification } from '@harbex/core';
import { useLatest } from '@harbex/ui';
import { contextSlot } from '../frame/contextSlot';

export interface NotificationsState {
  items: Notification[];
  unread: number;
  loading: boolean;
  error: string | null;
  refresh: () => Promise<void>;
  markRead: (id: string) => Promise<void>;
  /** The number the service marked read (0 without a request or after a failure). */
  markAllRead: () => Promise<number>;
}

export function useNotifications(enabled: boolean): NotificationsState {
  const [items, setItems] = useState<Notification[]>([]);
  const [unread, setUnread] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);
  const live = useRef(true);
  const held = useLatest({ enabled, items, unread });

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    if (!held.current.enabled) return;
    const mine = ++seq.current;
    const newest = () => live.current && mine === seq.current;
    setLoading(true);
    try {
      const data = await notificationApi.list({ page: 1, page_size: NOTIFICATIONS_PAGE_SIZE, unread_only: true });
      if (!newest()) return;
      const list = Array.isArray(data?.list) ? data.list : [];
      // The same notices again keep the list drawn as it is.
      setItems((held) => (sameData(held, list) ? held : list));
      setUnread(typeof data?.unread_count === 'number' ? data.unread_count : 0);
      setError(null);
    } catch (failure) {
      if (newest()) setError(failure instanceof Error ? messageOf(failure) || NOTIFICATIONS_LOAD_FAILED : NOTIFICATIONS_LOAD_FAILED);
    } finally {
      if (newest()) setLoading(false);
    }
  }, [held]);

  useEffect(() => {
    if (enabled) void refresh();
  }, [enabled, refresh]);

  const markRead = useCallback(
    async (id: string) => {
      const item = held.current.items.find((n) => n.id === id);
      if (!item || item.read) return;
      setItems((list) => list.map((n) => (n.id === id ? { ...n, read: true } : n)));
      setUnread((n) => Math.max(0, n - 1));
      try {
        await notificationApi.read(id);
      } catch {
        await refresh();
      }
    },
    [held, refresh],
  );

  const markAllRead = useCallback(async () => {
    if (held.current.unread === 0) return 0;
    setItems((list) => list.map((n) => ({ ...n, read: true })));
    setUnread(0);
    try {
      const reply = await notificationApi.readAll();
      return typeof reply?.updated === 'number' ? reply.updated : 0;
    } catch {
      await refresh();
      return 0;
    }
  }, [held, refresh]);

  return useMemo(() => ({ items, unread, loading, error, refresh, markRead, markAllRead }), [items, unread, loading, error, refresh, markRead, markAllRead]);
}

/** The frame's notification state with the frame's way of opening one. */
export interface FrameNotifications extends NotificationsState {
  open: (n: Notification) => void;
}

const [FrameNotificationsContext, useFrameNotifications] = contextSlot<FrameNotifications>('FrameNotifications', 'the signed-in frame');
export { FrameNotificationsContext, useFrameNotifications };
