// The service's task list for the transfer lists. It is polled every 3 s only while it holds an
// active task: the signed-in frame stays open for hours, and polling an idle list would call the
// service around the clock for every user.

import { useCallback, useEffect, useState } from 'react';
import { downloadApi, messageOf, taskApi, type DownloadApi, type PackTaskResult, type Task, type TaskApi } from '@harbex/core';
import { useLatest } from '../hooks';
import { isActiveTask } from './entries';

export const TASK_POLL_MS = 3000;
export const TASK_PAGE_SIZE = 50;
export const PACK_EXPIRED = '打包地址已失效，请重新打包';

export interface TransferApis {
  tasks: Pick<TaskApi, 'list' | 'remove' | 'clearFinished'>;
  download: Pick<DownloadApi, 'packStatus'>;
}

const DEFAULT_APIS: TransferApis = { tasks: taskApi, download: downloadApi };

export interface TransfersState {
  items: Task[];
  loading: boolean;
  error: string | null;
  refresh: () => Promise<void>;
  hasActive: boolean;
  /** The pack's address signed now; only task ids are kept, since addresses last 10 minutes. */
  downloadPack: (taskId: string) => Promise<PackTaskResult>;
  remove: (taskId: string) => Promise<void>;
  clearFinished: () => Promise<number>;
  busy: boolean;
}

export function useTransfers(enabled: boolean, apis: TransferApis = DEFAULT_APIS): TransfersState {
  const [items, setItems] = useState<Task[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const api = useLatest(apis);

  // Loads are not sequenced: the last reply to arrive wins.
  const refresh = useCallback(async () => {
    try {
      const data = await api.current.tasks.list({ page: 1, page_size: TASK_PAGE_SIZE });
      setItems(Array.isArray(data?.list) ? data.list : []);
      setError(null);
    } catch (e) {
      setError(messageOf(e));
    }
  }, [api]);

  useEffect(() => {
    if (!enabled) return undefined;
    let live = true;
    setLoading(true);
    void refresh().finally(() => {
      if (live) setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [enabled, refresh]);

  const hasActive = items.some(isActiveTask);
  useEffect(() => {
    if (!enabled || !hasActive) return undefined;
    const timer = setInterval(() => void refresh(), TASK_POLL_MS);
    return () => clearInterval(timer);
  }, [enabled, hasActive, refresh]);

  const downloadPack = useCallback(
    async (taskId: string) => {
      const result = await api.current.download.packStatus(taskId);
      if (!result?.url) throw new Error(PACK_EXPIRED);
      return result;
    },
    [api],
  );

  const remove = useCallback(
    async (taskId: string) => {
      setBusy(true);
      try {
        await api.current.tasks.remove(taskId);
        setItems((list) => list.filter((t) => t.task_id !== taskId));
      } finally {
        setBusy(false);
      }
    },
    [api],
  );

  const clearFinished = useCallback(async () => {
    setBusy(true);
    try {
      const reply = await api.current.tasks.clearFinished();
      setItems((list) => list.filter(isActiveTask));
      return typeof reply?.deleted === 'number' ? reply.deleted : 0;
    } finally {
      setBusy(false);
    }
  }, [api]);

  return { items, loading, error, refresh, hasActive, downloadPack, remove, clearFinished, busy };
}
