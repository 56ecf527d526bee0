// Both searches of one query at once: file names and full text, sharing one page number. Quick
// typing, scope changes and paging overlap, so only the newest query may publish; one failed kind
// only contributes no hits, and the error shows only when both failed.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { messageOf, searchApi, type ContentSearchItem, type SearchResultItem } from '@harbex/core';
import type { SearchScope, SearchSort } from '@harbex/shared';

export const FILE_PAGE_SIZE = 50;
export const CONTENT_PAGE_SIZE = 20;

/** A query of either interface; a scope or sort left out is not sent (the service's own default). */
export interface SearchResultsQuery {
  q: string;
  scope?: SearchScope;
  sort?: SearchSort;
  page?: number;
}

export interface SearchPageSizes {
  files: number;
  contents: number;
}

export interface SearchResults {
  files: SearchResultItem[];
  contents: ContentSearchItem[];
  total: number;
  hasMore: boolean;
  loading: boolean;
  error: string | null;
  /** The keyword these results answer (trimmed); until the first reply of a new one, the old one's. */
  query: string;
  /** Runs the same query again (after both searches failed). */
  retry: () => void;
}

type Found = Omit<SearchResults, 'retry'>;

const EMPTY: Found = { files: [], contents: [], total: 0, hasMore: false, loading: false, error: null, query: '' };
const SIZES: SearchPageSizes = { files: FILE_PAGE_SIZE, contents: CONTENT_PAGE_SIZE };

export function useSearchResults(query: SearchResultsQuery, sizes: SearchPageSizes = SIZES): SearchResults {
  const [state, setState] = useState<Found>(EMPTY);
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  const seq = useRef(0);
  const keyword = query.q.trim();
  const { scope, sort } = query;
  const page = query.page || 1;
  const { files: filesSize, contents: contentsSize } = sizes;

  useEffect(() => {
    const mine = ++seq.current;
    if (!keyword) {
      setState(EMPTY);
      return;
    }
    setState((s) => ({ ...s, loading: true, query: keyword }));
    void Promise.allSettled([
      searchApi.files({ q: keyword, scope, sort, page, page_size: filesSize }),
      searchApi.content({ q: keyword, page, page_size: contentsSize }),
    ]).then(([files, contents]) => {
      if (mine !== seq.current) return;
      const fileData = files.status === 'fulfilled' ? files.value : null;
      const contentData = contents.status === 'fulfilled' ? contents.value : null;
      setState({
        files: Array.isArray(fileData?.list) ? fileData.list : [],
        contents: Array.isArray(contentData?.list) ? contentData.list : [],
        total: (fileData?.total ?? 0) + (contentData?.total ?? 0),
        hasMore: !!fileData?.has_more || !!contentData?.has_more,
        loading: false,
        error: files.status === 'rejected' && contents.status === 'rejected' ? messageOf(files.reason) : null,
        query: keyword,
      });
    });
    return () => {
      // A view that is gone publishes nothing.
      if (mine === seq.current) seq.current += 1;
    };
  }, [keyword, scope, sort, page, filesSize, contentsSize, attempt]);

  return useMemo(() => ({ ...state, retry }), [state, retry]);
}
