// Finding people by name or verified e-mail for the pickers of both interfaces: nothing is sent
// before the query is worth it, each keystroke waits for the typing to pause, and only the reply
// to the newest query is kept.

import { useEffect, useRef, useState } from 'react';
import { personQueryReady, userApi, type UserBrief } from '@harbex/core';
import { useLatest } from '@harbex/ui';

export const PERSON_SEARCH_DELAY_MS = 280;
export const PERSON_SEARCH_LIMIT = 20;
export const PERSON_SEARCH_FAILED = '查找失败，请重试';

export interface PersonSearch {
  hits: UserBrief[];
  loading: boolean;
  ready: boolean;
  error: string | null;
}

export function usePersonSearch(query: string, search: (q: string, limit: number) => Promise<{ list?: UserBrief[] }> = (q, l) => userApi.search(q, l)): PersonSearch {
  const ready = personQueryReady(query);
  const q = query.trim();
  const [hits, setHits] = useState<UserBrief[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);
  const searchRef = useLatest(search);

  useEffect(() => {
    const mine = ++seq.current;
    if (!ready) {
      setHits([]);
      setLoading(false);
      setError(null);
      return undefined;
    }
    setLoading(true);
    setError(null);
    const timer = setTimeout(() => {
      searchRef
        .current(q, PERSON_SEARCH_LIMIT)
        .then(
          (reply) => {
            if (mine === seq.current) setHits(reply?.list ?? []);
          },
          () => {
            if (mine !== seq.current) return;
            setHits([]);
            setError(PERSON_SEARCH_FAILED);
          },
        )
        .finally(() => {
          if (mine === seq.current) setLoading(false);
        });
    }, PERSON_SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      // A query replaced before its reply drops that reply.
      if (mine === seq.current) seq.current += 1;
    };
  }, [q, ready, searchRef]);

  return { hits: ready ? hits : [], loading, ready, error };
}
