// Both searches of one query at once: file names and full text, sharing one page number. Quick
// typing, scope changes and paging overlap, so only the newest query may publish; one failed kind
// only contributes no hits, and the error shows only when both failed.

import { useEffect, useRef, useState } from 'react';
import { messageOf, searchApi, type ContentSearchItem, type SearchResultItem } from '@harbex/core';
import type { SearchViewQuery } from '../../../app/search/useSearchBox';

export const FILE_PAGE_SIZE = 50;
export const CONTENT_PAGE_SIZE = 20;

export interface SearchResults {
  files: SearchResultItem[];
  contents: ContentSearchItem[];
  total: number;
  hasMore: boolean;
  loading: boolean;
  error: string | null;
}

const EMPTY: SearchResults = { files: [], contents: [], total: 0, hasMore: false, loading: false, error: null };

export function useSearchResults(query: SearchViewQuery): SearchResults {
  const [state, setState] = useState<SearchResults>(EMPTY);
  const seq = useRef(0);
  const keyword = query.q.trim();
  const scope = query.scope || 'all';
  const sort = query.sort || 'relevance';
  const page = query.page || 1;

  useEffect(() => {
    const mine = ++seq.current;
    if (!keyword) {
      setState(EMPTY);
      return;
    }
    setState((s) => ({ ...s, loading: true }));
    void Promise.allSettled([
      searchApi.files({ q: keyword, scope, sort, page, page_size: FILE_PAGE_SIZE }),
      searchApi.content({ q: keyword, page, page_size: CONTENT_PAGE_SIZE }),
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
      });
    });
    return () => {
      // A view that is gone publishes nothing.
      if (mine === seq.current) seq.current += 1;
    };
  }, [keyword, scope, sort, page]);

  return state;
}
