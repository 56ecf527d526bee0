// The row under the top bar; drawn only when one of its groups applies, because buttons that
// do nothing on a page read as broken.

import type { ReactNode } from 'react';
import type { SearchScope, SearchSort } from '@harbex/shared';
import { Select, type ViewMode } from '@harbex/ui';
import { SEARCH_SCOPE_OPTIONS, SEARCH_SORT_OPTIONS } from '../../app/search/searchOptions';
import type { SearchBox } from '../../app/search/useSearchBox';

export interface ToolbarProps {
  mode?: { value: ViewMode; onChange: (mode: ViewMode) => void };
  search?: SearchBox;
  onUp?: () => void;
  onNewFolder?: () => void;
  onNewOffice?: () => void;
  /** Inside a writable space. */
  onUploadHere?: () => void;
  /** Inside a space the user manages. */
  onManageSpace?: () => void;
  note?: string | null;
  /** A passing state of the listing, announced by assistive technology when it comes and goes. */
  status?: string | null;
  readOnly?: { text: string; tip: string } | null;
}

export function Toolbar({ mode, search, onUp, onNewFolder, onNewOffice, onUploadHere, onManageSpace, note, status, readOnly }: ToolbarProps) {
  const groups: ReactNode[] = [];
  if (search?.search) {
    const { meta, search: q } = search;
    groups.push(
      <div className="tb-group" key="search">
        <span className="tb-count">{meta.loading ? '搜索中…' : `共 ${meta.total} 项`}</span>
        <Select<SearchScope> ariaLabel="搜索范围" value={q.scope} options={SEARCH_SCOPE_OPTIONS} onChange={(scope) => search.refine({ scope })} />
        <Select<SearchSort> ariaLabel="排序" value={q.sort} options={SEARCH_SORT_OPTIONS} onChange={(sort) => search.refine({ sort })} />
      </div>,
    );
  }
  if (onUp || onNewFolder || onNewOffice) {
    groups.push(
      <div className="tb-group" key="folder">
        {onUp && (
          <button type="button" className="btn" onClick={onUp}>
            返回上级
          </button>
        )}
        {onNewFolder && (
          <button type="button" className="btn" onClick={onNewFolder}>
            新建文件夹
          </button>
        )}
        {onNewOffice && (
          <button type="button" className="btn" onClick={onNewOffice}>
            新建 Office
          </button>
        )}
      </div>,
    );
  }
  if (onUploadHere) {
    groups.push(
      <button type="button" className="btn primary" key="upload-here" onClick={onUploadHere}>
        上传到此空间
      </button>,
    );
  }
  if (onManageSpace) {
    groups.push(
      <button type="button" className="btn" key="manage-space" onClick={onManageSpace}>
        成员与授权
      </button>,
    );
  }
  // Present while the row is drawn, its text or not: a region that appears with its text is
  // not announced by every screen reader.
  groups.push(
    <span className="tb-status" role="status" key="status">
      {status}
    </span>,
  );
  if (note && !status) {
    groups.push(
      <span className="tb-note" key="note">
        {note}
      </span>,
    );
  }
  if (readOnly) {
    groups.push(
      <span className="chip tb-readonly" key="ro" title={readOnly.tip}>
        {readOnly.text}
      </span>,
    );
  }
  if (mode) {
    groups.push(
      <div className="tb-group tb-mode" role="group" aria-label="视图" key="mode">
        <button type="button" className={`btn${mode.value === 'list' ? ' active' : ''}`} aria-pressed={mode.value === 'list'} onClick={() => mode.onChange('list')}>
          列表
        </button>
        <button type="button" className={`btn${mode.value === 'grid' ? ' active' : ''}`} aria-pressed={mode.value === 'grid'} onClick={() => mode.onChange('grid')}>
          网格
        </button>
      </div>,
    );
  }
  if (groups.length === 1 && !status) return null;
  // A named section: the page's tools are a landmark of their own, beside the main content.
  return (
    <section className="toolbar" aria-label="工具栏">
      {groups}
    </section>
  );
}
