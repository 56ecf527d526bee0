// Search over names and contents. Typing searches after a short pause and leaves the device's
// history alone; the search button and a history chip search at once and record the word. Either
// kind may fail alone: its hits are then simply missing, and only two failures show as one.

import type { FormEvent, ReactNode } from 'react';
import { formatRelative, locatorText, type ContentSearchItem, type Node } from '@harbex/core';
import { NameText, visibleName } from '@harbex/ui';
import { useSearchBox } from '../../../app/search/useSearchBox';
import { useSearchResults, type SearchPageSizes } from '../../../app/search/useSearchResults';
import { useMobile } from '../../frame/MobileContext';
import { canManage, CloseIcon, EmptyState, FailState, FileGlyph, isFolder, Page, SearchIcon, SkeletonList } from '../../ui';
import { useSearchHistory } from './searchHistory';
import './lists.css';

export const TYPE_AHEAD_MS = 280;
const PAGE_SIZES: SearchPageSizes = { files: 50, contents: 30 };

/** The name, drawn by the names' rule, with the first case-insensitive occurrence of the query emphasised. */
export function emphasise(name: string, query: string): ReactNode {
  const at = query ? name.toLowerCase().indexOf(query.toLowerCase()) : -1;
  if (at < 0) return <NameText name={name} />;
  return (
    <NameText name={name}>
      {visibleName(name.slice(0, at))}
      <em className="m-hit-mark">{visibleName(name.slice(at, at + query.length))}</em>
      {visibleName(name.slice(at + query.length))}
    </NameText>
  );
}

function commentsText(node: Node): string {
  const n = node.comment_count ?? 0;
  return !isFolder(node) && n > 0 ? `${n} 条评论` : '';
}

function hitLine(parts: readonly string[]): string {
  return parts.filter((p) => p !== '').join(' · ');
}

export function SearchScreen({ onBack }: { onBack: () => void }) {
  const api = useMobile();
  const box = useSearchBox(TYPE_AHEAD_MS);
  const history = useSearchHistory();
  const query = box.search?.q ?? '';
  const results = useSearchResults({ q: query, page: 1 }, PAGE_SIZES);

  const runNow = (text: string) => {
    const word = text.trim();
    box.submit(text);
    if (word) history.record(word);
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    runNow(box.draft);
  };
  const onType = (text: string) => (text === '' ? box.clear() : box.type(text));

  const open = (node: Node) => (isFolder(node) ? api.locate(node) : api.preview(node));

  // A content hit's line carries the snippet: it may take a second line rather than be cut short.
  const hit = (node: Node, line: string, key: string, snippet = false) => (
    <li key={key} className="m-hit">
      <button type="button" className="m-hit-main" onClick={() => open(node)}>
        <FileGlyph node={node} />
        <span className="m-hit-text">
          <span className="m-hit-name">{emphasise(node.name, query)}</span>
          {line && <span className={snippet ? 'm-hit-meta snippet' : 'm-hit-meta'}>{line}</span>}
        </span>
      </button>
      {canManage(node) && (
        <button type="button" className="m-chip-btn" onClick={() => api.push({ id: 'collab', node })}>
          协作者
        </button>
      )}
      <button type="button" className="m-chip-btn" onClick={() => api.locate(node)}>
        目录
      </button>
    </li>
  );
  const nameHit = (node: Node) => hit(node, hitLine([formatRelative(node.mtime), commentsText(node)]), `n${node.id}`);
  const contentHit = (item: ContentSearchItem, i: number) =>
    hit(item.node, hitLine([locatorText(item.location), item.snippet ?? '', commentsText(item.node)]), `c${item.node.id}-${i}`, true);

  let body: ReactNode = null;
  if (!box.search) {
    if (history.words.length > 0) {
      body = (
        <section className="m-history" aria-label="搜索记录">
          <div className="m-history-head">
            <span>搜索记录</span>
            <button
              type="button"
              className="m-link-btn"
              onClick={() => {
                history.clear();
                api.toast('已清空搜索记录', 'ok');
              }}
            >
              全部清除
            </button>
          </div>
          <div className="m-history-chips">
            {history.words.map((word) => (
              <span key={word} className="m-history-chip">
                <button type="button" className="m-history-word" onClick={() => runNow(word)}>
                  {word}
                </button>
                <button type="button" className="m-history-x" aria-label="删除" onClick={() => history.remove(word)}>
                  <CloseIcon size={14} />
                </button>
              </span>
            ))}
          </div>
        </section>
      );
    }
  } else if (results.loading || results.query !== query) {
    body = <SkeletonList rows={4} />;
  } else if (results.error) {
    body = <FailState text={results.error} onRetry={results.retry} />;
  } else if (results.files.length === 0 && results.contents.length === 0) {
    body = <EmptyState text={`没有与「${query}」相关的内容`} />;
  } else {
    body = (
      <>
        {results.files.length > 0 && (
          <section className="m-hits" aria-label="文件名命中">
            <h2 className="m-hits-head">{`文件名命中 · ${results.files.length}`}</h2>
            <ul className="m-hit-list">{results.files.map(nameHit)}</ul>
          </section>
        )}
        {results.contents.length > 0 && (
          <section className="m-hits" aria-label="正文命中">
            <h2 className="m-hits-head">{`正文命中 · ${results.contents.length}`}</h2>
            <ul className="m-hit-list">{results.contents.map(contentHit)}</ul>
          </section>
        )}
      </>
    );
  }

  return (
    <Page title="搜索" onBack={onBack} className="m-list-screen">
      <form className="m-search-form" role="search" onSubmit={onSubmit}>
        <input
          className="m-search-input"
          type="search"
          enterKeyHint="search"
          value={box.draft}
          placeholder="搜索文件名与正文"
          aria-label="搜索文件名与正文"
          onChange={(e) => onType(e.target.value)}
        />
        <button type="submit" className="m-icon-btn m-search-btn" aria-label="搜索">
          <SearchIcon />
        </button>
      </form>
      {body}
    </Page>
  );
}
