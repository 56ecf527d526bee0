// One share link as a visitor sees it: the last reply of the anonymous share call, the ticket a
// password check handed out, the folder shown below the shared root and the crumbs down to it.
// The root's name and crumbs survive sub-folder loads and their failures. A ticket the service
// stopped honouring (it expired, or the password changed) is forgotten as soon as the service asks
// for the password again, so the lock stage shows instead of a page that can load nothing.

import { useCallback, useEffect, useRef, useState } from 'react';
import { forgetShareTicket, messageOf, readShareTicket, rememberShareTicket, shareApi, type ShareAccess } from '@harbex/core';
import { NODE_TYPE } from '@harbex/shared';

export interface Crumb {
  id: string;
  name: string;
}

export interface ShareAccessState {
  data: ShareAccess | null;
  error: string | null;
  loading: boolean;
  ticket: string | null;
  cwd: string | null;
  path: Crumb[];
  rootName: string;
  /** The number of entries at the shared folder's top, once listed (never while locked). */
  rootCount: number | null;
  /** Repeats the last load (same ticket and folder). */
  retry: () => void;
  /** Shows a node below the root (a folder's rows, or one file); null shows the root. */
  show: (id: string | null, path: Crumb[]) => void;
  /** Keeps the ticket for this tab and loads with it. */
  unlock: (ticket: string) => void;
}

export function useShareAccess(token: string, api: Pick<typeof shareApi, 'access'> = shareApi): ShareAccessState {
  const [data, setData] = useState<ShareAccess | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [ticket, setTicket] = useState<string | null>(() => readShareTicket(token));
  const [cwd, setCwd] = useState<string | null>(null);
  const [path, setPath] = useState<Crumb[]>([]);
  const [rootName, setRootName] = useState('');
  const [rootCount, setRootCount] = useState<number | null>(null);
  const [attempt, setAttempt] = useState(0);
  const apiRef = useRef(api);

  useEffect(() => {
    let live = true;
    setLoading(true);
    setError(null);
    apiRef.current.access(token, ticket, cwd ?? undefined).then(
      (reply) => {
        if (!live) return;
        if (reply.share?.need_password && ticket) {
          forgetShareTicket(token);
          setTicket(null);
        }
        setData(reply);
        if (cwd === null) {
          setRootName(reply.node?.name ?? '');
          const listed = reply.node?.node_type === NODE_TYPE.FOLDER && !reply.share?.need_password;
          setRootCount(listed ? (reply.children?.length ?? 0) : null);
          setPath(reply.node?.node_type === NODE_TYPE.FOLDER ? [{ id: reply.node.id, name: reply.node.name }] : []);
        }
        setLoading(false);
      },
      (failure: unknown) => {
        if (!live) return;
        setError(messageOf(failure));
        if (cwd === null) setData(null);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [token, ticket, cwd, attempt]);

  const show = useCallback((id: string | null, next: Crumb[]) => {
    setCwd(id);
    setPath(next);
  }, []);
  const unlock = useCallback(
    (next: string) => {
      rememberShareTicket(token, next);
      setTicket(next);
    },
    [token],
  );
  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  return { data, error, loading, ticket, cwd, path, rootName, rootCount, retry, show, unlock };
}
