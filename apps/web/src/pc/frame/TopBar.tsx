// The signed-in frame's top bar: where the user is, the search box, the selection's actions,
// the realtime state, the transfer button and the account menu.

import type { ReactNode } from 'react';
import type { RealtimeState } from '@harbex/core';
import {
  AccountMenu,
  badgeText,
  Breadcrumb,
  DRAG_REGION_ATTR,
  SearchIcon,
  TransferIcon,
  type AccountMenuProps,
  type CrumbItem,
} from '@harbex/ui';
import type { SearchBox } from '../../app/search/useSearchBox';

export interface SelectionActions {
  count: number;
  onPack?: () => void;
  onMove?: () => void;
  onDelete?: () => void;
}

export interface TopBarProps {
  crumbs: readonly CrumbItem[];
  onCrumb?: (id: string) => void;
  /** "全部空间" before the crumbs, inside a space when there are several. */
  onAllSpaces?: () => void;
  search: SearchBox;
  selection: SelectionActions;
  realtime: RealtimeState;
  transfers: { active: number; onOpen: () => void };
  /** The notification bell, beside the transfer button. */
  bell?: ReactNode;
  account: AccountMenuProps;
}

function RealtimeChip({ state }: { state: RealtimeState }) {
  if (state.status === 'open') {
    return (
      <span className="chip rt on" title="实时同步已连接">
                实时
      </span>
    );
  }
  if (state.polling) {
    return (
      <span className="chip rt" title="实时通道不可用，已降级为 5 分钟轮询">
                轮询
      </span>
    );
  }
  return (
    <span className="chip rt" title="正在连接实时通道…">
            连接中
    </span>
  );
}

function SearchField({ box }: { box: SearchBox }) {
  if (!box.shown) {
    return (
      <button type="button" className="icon-btn search-open" aria-label="搜索文件名或正文" title="搜索文件名或正文" onClick={box.openBox}>
        <SearchIcon />
      </button>
    );
  }
  return (
    <form
      className="search-box open"
      role="search"
      onSubmit={(e) => {
        e.preventDefault();
        box.submit();
      }}
      // A press beside the field must not take the focus from it.
      onMouseDown={(e) => {
        if (e.target !== box.inputRef.current) e.preventDefault();
      }}
    >
      <SearchIcon />
      <input
        ref={box.inputRef}
        type="search"
        aria-label="搜索文件名或正文"
        placeholder="搜索文件名或正文"
        value={box.draft}
        onChange={(e) => box.type(e.target.value)}
        onBlur={box.blur}
        onKeyDown={(e) => {
          if (e.key === 'Escape') box.clear();
        }}
      />
    </form>
  );
}

export function TopBar({ crumbs, onCrumb, onAllSpaces, search, selection, realtime, transfers, bell, account }: TopBarProps) {
  return (
    <header className="topbar" {...{ [DRAG_REGION_ATTR]: '' }}>
      <div className="topbar-crumbs">
        {onAllSpaces && (
          <>
            <button type="button" className="crumb" onClick={onAllSpaces}>
              全部空间
            </button>
            <span className="crumb-sep" aria-hidden="true">
              /
            </span>
          </>
        )}
        <Breadcrumb items={crumbs} onNavigate={onCrumb} />
      </div>
      <SearchField box={search} />
      {selection.count > 0 && (
        <div className="selection-actions" role="group" aria-label={`已选 ${selection.count} 项`}>
          {selection.onPack && (
            <button type="button" className="btn" onClick={selection.onPack}>
              打包下载
            </button>
          )}
          {selection.onMove && (
            <button type="button" className="btn" onClick={selection.onMove}>
              移动到…
            </button>
          )}
          {selection.onDelete && (
            <button type="button" className="btn danger" onClick={selection.onDelete}>
              删除
            </button>
          )}
        </div>
      )}
      <span className="topbar-gap" />
      <RealtimeChip state={realtime} />
      {bell}
      <button
        type="button"
        className="icon-btn"
        aria-label={transfers.active > 0 ? `传输中心 ${transfers.active} 项进行中` : '传输中心'}
        title="传输中心"
        onClick={transfers.onOpen}
      >
        <TransferIcon />
        {transfers.active > 0 && <span className="badge">{badgeText(transfers.active)}</span>}
      </button>
      <AccountMenu {...account} />
    </header>
  );
}
