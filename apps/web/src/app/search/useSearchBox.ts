// A search box: a draft committed a while after the last key (350 ms in the top bar), at once on
// submit, and when the field loses the focus; the same text twice sends one query.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { SearchScope, SearchSort } from '@harbex/shared';

export const SEARCH_DEBOUNCE_MS = 350;

export interface SearchViewQuery {
  q: string;
  scope: SearchScope;
  sort: SearchSort;
  page: number;
}

export interface SearchMeta {
  total: number;
  loading: boolean;
}

export function useSearchBox(delayMs: number = SEARCH_DEBOUNCE_MS) {
  const [draft, setDraft] = useState('');
  const [search, setSearch] = useState<SearchViewQuery | null>(null);
  const [meta, setMeta] = useState<SearchMeta>({ total: 0, loading: false });
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastCommit = useRef('');
  const ignoreBlur = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);

  const stopTimer = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => stopTimer, [stopTimer]);

  const commit = useCallback((text: string) => {
    const q = text.trim();
    if (!q) {
      lastCommit.current = '';
      setSearch(null);
      return;
    }
    if (q === lastCommit.current) return;
    lastCommit.current = q;
    setSearch((prev) => ({ q, scope: prev?.scope ?? 'all', sort: prev?.sort ?? 'relevance', page: 1 }));
    setMeta({ total: 0, loading: true });
  }, []);

  const clear = useCallback(() => {
    stopTimer();
    lastCommit.current = '';
    // Only a focused field loses the focus when the box closes; otherwise a later, real blur
    // would be swallowed.
    ignoreBlur.current = typeof document !== 'undefined' && document.activeElement === inputRef.current && inputRef.current !== null;
    setDraft('');
    setOpen(false);
    setSearch(null);
  }, [stopTimer]);

  const openBox = useCallback(() => {
    // A field removed while focused may never report its blur; a fresh box starts clean.
    ignoreBlur.current = false;
    setOpen(true);
    // The field exists only once the box is drawn open.
    setTimeout(() => inputRef.current?.focus(), 0);
  }, []);

  const type = useCallback(
    (text: string) => {
      setDraft(text);
      stopTimer();
      timer.current = setTimeout(() => {
        timer.current = null;
        commit(text);
      }, delayMs);
    },
    [commit, stopTimer, delayMs],
  );

  /** Commits the draft, or the given text, which then becomes the draft (a word picked from a list). */
  const submit = useCallback(
    (text?: string) => {
      stopTimer();
      if (text !== undefined) setDraft(text);
      commit(text ?? draft);
    },
    [commit, draft, stopTimer],
  );

  const blur = useCallback(() => {
    if (ignoreBlur.current) {
      ignoreBlur.current = false;
      return;
    }
    stopTimer();
    if (!draft.trim()) {
      setOpen(false);
      lastCommit.current = '';
      setSearch(null);
    } else {
      commit(draft);
    }
  }, [commit, draft, stopTimer]);

  /** A new scope or sort starts again at page 1. */
  const refine = useCallback((patch: Partial<Pick<SearchViewQuery, 'scope' | 'sort'>>) => {
    setSearch((prev) => (prev ? { ...prev, ...patch, page: 1 } : prev));
    setMeta({ total: 0, loading: true });
  }, []);

  const setPage = useCallback((page: number) => setSearch((prev) => (prev ? { ...prev, page } : prev)), []);

  return {
    draft,
    search,
    meta,
    setMeta,
    shown: open || draft.trim() !== '',
    inputRef,
    openBox,
    type,
    submit,
    blur,
    clear,
    refine,
    setPage,
  };
}

export type SearchBox = ReturnType<typeof useSearchBox>;
