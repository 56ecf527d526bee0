// The synced folder's state as the shell reports it, read at mount and every 5 s while the view is
// shown. Polls never overlap, and an answer to a poll sent before a pause or resume is dropped, so
// it cannot undo what the toggle showed; after a failed toggle the status is read again.

import { useCallback, useEffect, useRef, useState } from 'react';
import { type ConflictChoice, type DesktopShell, type MountStatus, type SyncConflict } from '@harbex/core';

export const SYNC_POLL_MS = 5000;

export interface SyncStatusState {
  status: MountStatus | null;
  conflicts: SyncConflict[];
  error: string;
  pausing: boolean;
  opening: boolean;
  resolving: string;
  togglePause: () => Promise<void>;
  openFolder: () => Promise<void>;
  resolve: (id: string, action: ConflictChoice) => Promise<void>;
}

const errorText = (error: unknown, fallback: string) => {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : fallback;
};

export function useSyncStatus(shell: () => DesktopShell | null): SyncStatusState {
  const [status, setStatus] = useState<MountStatus | null>(null);
  const [conflicts, setConflicts] = useState<SyncConflict[]>([]);
  const [error, setError] = useState('');
  const [pausing, setPausing] = useState(false);
  const [opening, setOpening] = useState(false);
  const [resolving, setResolving] = useState('');
  const live = useRef(true);
  const polling = useRef(false);
  // Grows with every toggle: a status read that started before it is outdated.
  const toggles = useRef(0);
  const statusRef = useRef<MountStatus | null>(null);
  const shellRef = useRef(shell);
  useEffect(() => {
    shellRef.current = shell;
  });

  const showStatus = (next: MountStatus | null) => {
    statusRef.current = next;
    setStatus(next);
  };

  const readConflicts = useCallback(async () => {
    const bridge = shellRef.current();
    if (!bridge?.listConflicts) return;
    try {
      const list = await bridge.listConflicts();
      if (live.current) setConflicts(Array.isArray(list) ? list : []);
    } catch {
      if (live.current) setConflicts([]);
    }
  }, []);

  /** Reads the status; answers whether it was taken. */
  const readStatus = useCallback(async (first: boolean): Promise<boolean> => {
    const bridge = shellRef.current();
    if (!bridge?.mountStatus) return false;
    const asked = toggles.current;
    try {
      const next = await bridge.mountStatus();
      if (!live.current || asked !== toggles.current) return false;
      showStatus(next);
      return true;
    } catch (e) {
      if (first && live.current && asked === toggles.current) setError(errorText(e, '没有读到同步状态'));
      return false;
    }
  }, []);

  useEffect(() => {
    live.current = true;
    if (!shellRef.current()?.mountStatus) {
      setError('暂时读不到同步状态');
      return () => {
        live.current = false;
      };
    }
    const poll = async (first: boolean) => {
      if (polling.current) return;
      polling.current = true;
      try {
        await Promise.all([readStatus(first), readConflicts()]);
      } finally {
        polling.current = false;
      }
    };
    void poll(true);
    const timer = setInterval(() => void poll(false), SYNC_POLL_MS);
    return () => {
      live.current = false;
      clearInterval(timer);
    };
  }, [readStatus, readConflicts]);

  const togglePause = useCallback(async () => {
    const bridge = shellRef.current();
    const before = statusRef.current;
    if (!bridge?.setSyncPaused || !before) return;
    const paused = !before.paused;
    toggles.current += 1;
    showStatus({ ...before, paused });
    setError('');
    setPausing(true);
    try {
      await bridge.setSyncPaused(paused);
    } catch (e) {
      if (!live.current) return;
      setError(errorText(e, '同步没有切换成功'));
      // The shell's own state, not a snapshot that polls may have passed since.
      toggles.current += 1;
      const reread = await readStatus(false);
      if (!reread && live.current) showStatus({ ...(statusRef.current ?? before), paused: !paused });
    } finally {
      if (live.current) setPausing(false);
    }
  }, [readStatus]);

  const openFolder = useCallback(async () => {
    const bridge = shellRef.current();
    if (!bridge?.openInExplorer) return;
    setError('');
    setOpening(true);
    try {
      await bridge.openInExplorer();
    } catch (e) {
      if (live.current) setError(errorText(e, '无法打开资源管理器'));
    } finally {
      if (live.current) setOpening(false);
    }
  }, []);

  const resolve = useCallback(
    async (id: string, action: ConflictChoice) => {
      const bridge = shellRef.current();
      if (!bridge?.resolveConflict) return;
      setResolving(id);
      setError('');
      try {
        await bridge.resolveConflict(id, action);
        const list = bridge.listConflicts ? await bridge.listConflicts() : [];
        if (live.current) setConflicts(Array.isArray(list) ? list : []);
      } catch (e) {
        if (live.current) setError(errorText(e, '没有处理这条冲突'));
      } finally {
        if (live.current) setResolving('');
      }
    },
    [],
  );

  return { status, conflicts, error, pausing, opening, resolving, togglePause, openFolder, resolve };
}
