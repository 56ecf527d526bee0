// The results of the top bar's search: file-name hits in the service's order (relevance first,
// never re-sorted), then the full-text hits with where in the file they sit, and a pager.

import { useCallback, useEffect, useMemo, useRef, type ReactNode } from 'react';
import { locatorText, type ContentSearchItem, type Node, type SearchResultItem } from '@harbex/core';
import { FileList, type FileRowActions } from '@harbex/ui';
import { useNodeActions } from '../../../app/files/useNodeActions';
import { useListsIfAny } from '../../../app/frame/FrameContext';
import type { SearchMeta, SearchViewQuery } from '../../../app/search/useSearchBox';
import { useSearch } from '../../frame/PcFrameContext';
import { useListProps, type SharedListProps } from '../../frame/useListProps';
import { renderHighlight } from './renderHighlight';
import { useSearchResults } from '../../../app/search/useSearchResults';
import './search.css';

export interface SearchViewProps extends SharedListProps {
  query: SearchViewQuery;
  actions: FileRowActions<Node>;
  onQueryChange: (patch: Partial<SearchViewQuery>) => void;
  onSummary: (meta: SearchMeta) => void;
}

export function SearchView({ query, actions, onQueryChange, onSummary, ...list }: SearchViewProps) {
  const results = useSearchResults(query);
  const { files, contents, total, hasMore, loading, error, retry } = results;
  // The hits carry tags and marks: when the frame's lists go stale (a tag deleted, a star), so do they.
  const epoch = useListsIfAny()?.epoch ?? 0;
  const shownEpoch = useRef(epoch);
  useEffect(() => {
    if (shownEpoch.current === epoch) return;
    shownEpoch.current = epoch;
    retry();
  }, [epoch, retry]);
  const keyword = query.q.trim();
  const page = query.page || 1;

  useEffect(() => onSummary({ total, loading }), [onSummary, total, loading]);

  const renderName = useCallback((n: Node) => renderHighlight((n as SearchResultItem).highlight, n.name), []);

  let body: ReactNode;
  if (error) body = <div className="sr-empty">{error}</div>;
  else if (files.length === 0 && contents.length === 0) {
    body = <div className="sr-empty">{loading ? '搜索中…' : !keyword ? '输入关键词开始搜索' : `没有找到与「${keyword}」匹配的文件或正文`}</div>;
  } else {
    body = (
      <>
        {files.length > 0 && <FileList<Node> {...list} variant="files" nodes={files} renderName={renderName} actions={actions} loading={loading} />}
        {contents.length > 0 && (
          <section className="sr-contents" aria-label="正文">
            {files.length > 0 && <div className="sr-caption">正文</div>}
            <ul>
              {contents.map((hit) => (
                <ContentHit key={hit.node.id} hit={hit} onOpen={actions.onOpen} />
              ))}
            </ul>
          </section>
        )}
      </>
    );
  }

  return (
    <div className="sr-page">
      {body}
      {(page > 1 || hasMore) && (
        <div className="pager sr-pager">
          <button type="button" className="btn" disabled={page <= 1} onClick={() => onQueryChange({ page: Math.max(1, page - 1) })}>
            上一页
          </button>
          <span>第 {page} 页</span>
          <button type="button" className="btn" disabled={!hasMore} onClick={() => onQueryChange({ page: page + 1 })}>
            下一页
          </button>
        </div>
      )}
    </div>
  );
}

function ContentHit({ hit, onOpen }: { hit: ContentSearchItem; onOpen?: (node: Node) => void }) {
  const where = locatorText(hit.location);
  return (
    <li className="sr-hit">
      <button type="button" className="link sr-hit-name" onClick={() => onOpen?.(hit.node)}>
        {hit.node.name}
      </button>
      {where && <span className="sr-where">{where}</span>}
      {hit.snippet && <div className="sr-snippet">{hit.snippet}</div>}
    </li>
  );
}

/** The search results in place of the page while a query is committed. */
export function SearchPage() {
  const box = useSearch();
  const shared = useListProps();
  const nodeActions = useNodeActions();
  const actions = useMemo<FileRowActions<Node>>(() => ({ ...shared.actions, onLocate: (n) => void nodeActions.locate(n) }), [shared.actions, nodeActions]);
  const { setPage } = box;
  const onQueryChange = useCallback((patch: Partial<SearchViewQuery>) => {
    if (patch.page) setPage(patch.page);
  }, [setPage]);
  if (!box.search) return null;
  return <SearchView {...shared.list} query={box.search} actions={actions} onQueryChange={onQueryChange} onSummary={box.setMeta} />;
}
