// The hand-added collaborators of one node, changed optimistically. Writes are numbered: only the
// newest write's reply may replace the rows, because after the watchdog frees the button a second
// change can start, and a late reply of the first would otherwise paint over it. A failed write
// reloads the rows from the service instead of trusting an older local copy.

import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf, nodeApi, type Collaborator, type CollaboratorListData, type EntityId } from '@harbex/core';
import { useLatest, useLoader, type ToastKind } from '@harbex/ui';

/** An add whose reply the web view is slow to hand over must not hold the button. */
export const GRANT_WATCHDOG_MS = 4000;

const NONE: Collaborator[] = [];

/** The dialog's own text of a failure: an error's message, "操作失败" for anything else. */
export function localError(value: unknown): string {
  return value instanceof Error ? messageOf(value) : '操作失败';
}

export interface NewPerson {
  user_id: string;
  name: string;
}

export interface Collaborators {
  rows: Collaborator[];
  loading: boolean;
  error: string | null;
  busy: boolean;
  /** Reads the list again (the retry of a failed load). */
  reload: () => void;
  /** Each write resolves true once the service took it; a failure has been reported. */
  grant: (people: readonly NewPerson[], perm: number) => Promise<boolean>;
  setPerm: (row: Collaborator, perm: number) => Promise<boolean>;
  remove: (row: Collaborator) => Promise<boolean>;
}

export function useCollaborators(nodeId: EntityId, onToast: (text: string, kind?: ToastKind) => void): Collaborators {
  const loader = useLoader(async () => (await nodeApi.collaborators(nodeId)).list, [nodeId], { initial: NONE });
  const [busy, setBusy] = useState(false);
  const writes = useRef(0);
  const toast = useLatest(onToast);
  const rowsNow = useLatest(loader.data);
  const watchdog = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(watchdog.current ?? undefined), []);

  const { update, reload } = loader;
  const write = useCallback(
    async (edit: (rows: Collaborator[]) => Collaborator[], call: () => Promise<CollaboratorListData | null | void>, done?: string): Promise<boolean> => {
      const mine = ++writes.current;
      const before = rowsNow.current;
      update(edit);
      try {
        const reply = await call();
        if (mine === writes.current && reply && Array.isArray(reply.list)) update(() => reply.list);
        if (done) toast.current(done, 'ok');
        return true;
      } catch (error) {
        toast.current(localError(error), 'err');
        if (mine === writes.current) update(() => before);
        void reload();
        return false;
      }
    },
    [update, reload, rowsNow, toast],
  );

  const grant = useCallback(
    async (people: readonly NewPerson[], perm: number) => {
      if (people.length === 0) return false;
      setBusy(true);
      clearTimeout(watchdog.current ?? undefined);
      watchdog.current = setTimeout(() => setBusy(false), GRANT_WATCHDOG_MS);
      const added: Collaborator[] = people.map((p) => ({ user_id: p.user_id, name: p.name || p.user_id, perm }));
      const took = await write(
        (rows) => [...rows, ...added],
        () => nodeApi.addCollaborators(nodeId, { user_ids: people.map((p) => p.user_id), perm }),
        people.length === 1 ? '已添加协作者' : `已添加 ${people.length} 位协作者`,
      );
      clearTimeout(watchdog.current ?? undefined);
      setBusy(false);
      return took;
    },
    [nodeId, write],
  );

  const setPerm = useCallback(
    // The call overwrites the permission: with added bits a lowered person would keep the old ones.
    (row: Collaborator, perm: number) =>
      write(
        (rows) => rows.map((r) => (r.user_id === row.user_id ? { ...r, perm } : r)),
        () => nodeApi.addCollaborators(nodeId, { user_ids: [row.user_id], perm }),
      ),
    [nodeId, write],
  );

  const remove = useCallback(
    (row: Collaborator) =>
      write(
        (rows) => rows.filter((r) => r.user_id !== row.user_id),
        async () => void (await nodeApi.removeCollaborator(nodeId, row.user_id)),
        `已移除 ${row.name || '该成员'}`,
      ),
    [nodeId, write],
  );

  const retry = useCallback(() => void reload(), [reload]);
  return { rows: loader.data, loading: loader.loading, error: loader.error, busy, reload: retry, grant, setPerm, remove };
}
