// The words searched on this device, newest first, kept in localStorage so that they outlive the
// page. A value another build or a hand edit left behind reads as no history rather than failing,
// and storage that refuses writes keeps the history of this visit only.

import { useCallback, useState } from 'react';
import { useLatest } from '@harbex/ui';

export const SEARCH_HISTORY_KEY = 'harbex.search.history';
export const SEARCH_HISTORY_LIMIT = 8;

export function readSearchHistory(): string[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(SEARCH_HISTORY_KEY) ?? '[]');
    if (!Array.isArray(parsed)) return [];
    const words = parsed.filter((w): w is string => typeof w === 'string' && w !== '');
    return words.slice(0, SEARCH_HISTORY_LIMIT);
  } catch {
    return [];
  }
}

function writeSearchHistory(words: readonly string[]): void {
  try {
    window.localStorage.setItem(SEARCH_HISTORY_KEY, JSON.stringify(words));
  } catch {
    // The list on screen still holds it for this visit.
  }
}

/** The word first, its earlier occurrences gone, at most the limit kept. */
export function withSearchWord(words: readonly string[], word: string): string[] {
  return [word, ...words.filter((w) => w !== word)].slice(0, SEARCH_HISTORY_LIMIT);
}

export interface SearchHistory {
  words: string[];
  record: (word: string) => void;
  remove: (word: string) => void;
  clear: () => void;
}

export function useSearchHistory(): SearchHistory {
  const [words, setWords] = useState(readSearchHistory);
  const held = useLatest(words);
  const change = useCallback(
    (edit: (words: string[]) => string[]) => {
      const next = edit(held.current);
      held.current = next;
      writeSearchHistory(next);
      setWords(next);
    },
    [held],
  );
  const record = useCallback((word: string) => change((list) => withSearchWord(list, word)), [change]);
  const remove = useCallback((word: string) => change((list) => list.filter((w) => w !== word)), [change]);
  const clear = useCallback(() => change(() => []), [change]);
  return { words, record, remove, clear };
}
