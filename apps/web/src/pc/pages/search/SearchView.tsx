// File-name search results for the committed query, in the service's order of relevance.

import { useMemo } from 'react';
import { searchApi, type Node } from '@harbex/core';
import { useLoader, type FileRowActions } from '@harbex/ui';
import { useNodeActions } from '../../../app/files/useNodeActions';
import type { SearchMeta, SearchViewQuery } from '../../../app/search/useSearchBox';
import { useSearch } from '../../frame/PcFrameContext';
import { useListProps } from '../../frame/useListProps';
import { NodesPane } from '../../views/FileViews';

export const SEARCH_PAGE_SIZE = 50;

const NONE: { nodes: Node[]; total: number } = { nodes: [], total: 0 };

export function SearchView({ query, onMeta }: { query: SearchViewQuery; onMeta: (meta: SearchMeta) => void }) {
  const shared = useListProps();
  const nodeActions = useNodeActions();
  const found = useLoader(
    async () => {
      const data = await searchApi.files({ q: query.q, scope: query.scope, sort: query.sort, page: query.page, page_size: SEARCH_PAGE_SIZE });
      const nodes = Array.isArray(data?.list) ? data.list : [];
      return { nodes, total: typeof data?.total === 'number' ? data.total : nodes.length };
    },
    [query],
    {
      initial: NONE,
      onLoaded: ({ total }) => onMeta({ total, loading: false }),
      onFailed: () => onMeta({ total: 0, loading: false }),
    },
  );
  const actions = useMemo<FileRowActions<Node>>(() => ({ ...shared.actions, onLocate: (n) => void nodeActions.locate(n) }), [shared.actions, nodeActions]);

  return (
    <NodesPane
      {...shared.list}
      keepOrder
      actions={actions}
      nodes={found.data.nodes}
      loading={found.loading}
      error={found.error}
      onRetry={() => void found.reload()}
      emptyText="没有找到相关文件"
    />
  );
}

/** The search results in place of the page while a query is committed. */
export function SearchPage() {
  const box = useSearch();
  if (!box.search) return null;
  return <SearchView query={box.search} onMeta={box.setMeta} />;
}
