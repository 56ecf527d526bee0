// File-name search results for the committed query, in the shared file list.

import { useEffect, useState } from 'react';
import { messageOf, searchApi, type Node } from '@harbex/core';
import type { FileListProps } from '@harbex/ui';
import type { SearchMeta, SearchViewQuery } from '../useSearchBox';
import { EmptyError, FilesView } from './FileViews';

const PAGE_SIZE = 50;

export type SearchViewProps = Omit<FileListProps<Node>, 'nodes' | 'variant' | 'loading' | 'emptyText'> & {
  query: SearchViewQuery;
  onMeta: (meta: SearchMeta) => void;
};

export function SearchView({ query, onMeta, ...list }: SearchViewProps) {
  const [nodes, setNodes] = useState<Node[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    setLoading(true);
    setError('');
    searchApi
      .files({ q: query.q, scope: query.scope, sort: query.sort, page: query.page, page_size: PAGE_SIZE })
      .then((data) => {
        if (!live) return;
        const found = Array.isArray(data?.list) ? data.list : [];
        setNodes(found);
        onMeta({ total: typeof data?.total === 'number' ? data.total : found.length, loading: false });
      })
      .catch((e) => {
        if (!live) return;
        setError(messageOf(e));
        onMeta({ total: 0, loading: false });
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [query, onMeta]);

  if (error) return <EmptyError error={error} />;
  return <FilesView {...list} nodes={nodes} loading={loading} emptyText="没有找到相关文件" />;
}
