// The one list of files and folders: a table or a grid of cards with the selection gestures,
// opening by double click, inline rename, the row actions and the state marks. It owns no
// data: nodes, the selection and every action come from the caller.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { ActBtn, ActIcon, ActPaths } from '../ActBtn';
import { FileIcon } from '../FileIcon';
import { useLatest } from '../hooks';
import { MoreMenu } from '../MoreMenu';
import { formatBytes as defaultFormatBytes, formatRelative } from '@harbex/core';
import { isFile } from '../nodeRules';
import { boxesOverlap, boxOf } from '../placement';
import { Portal } from '../portal';
import { Toasts, useToast } from '../toast';
import type { Box, FileNode, ListSort, SortOrder, ToastKind, ViewMode } from '../types';
import { Byline, CommentButton, commentsCounted, CreatorCell } from './cells';
import { CardTag, collabShown, CollabAvatars, ControlMarks, displayTags, EditingMark, RowTags } from './marks';
import { RenameField } from './RenameField';
import { moreEntries, rowIcons, type RowActionContext, type RowActionHandlers } from './rowActions';
import { decideClick, newClickMemory, type ListVariant } from './selection';
import { ListSkeleton } from './Skeleton';

export const SKELETON_DELAY_MS = 180;
export const MARQUEE_START_PX = 5;

export interface FileListProps<N extends FileNode> extends RowActionHandlers<N> {
  nodes: readonly N[];
  mode: ViewMode;
  checked: ReadonlySet<string>;
  onToggleCheck?: (id: string, on: boolean) => void;
  /** Replaces the whole selection at once (marquee, select-all, ranges). */
  onCheckedChange?: (ids: Set<string>) => void;
  onOpen?: (node: N) => void;
  onComments?: (node: N) => void;
  /** Saves an inline rename; rejects when it failed (the caller reports why). */
  onCommitRename?: (node: N, name: string) => Promise<unknown>;
  onRenameNotice?: (text: string, kind: ToastKind) => void;
  classEnabled?: boolean;
  renderName?: (node: N) => ReactNode;
  formatBytes?: (n: number) => string;
  tagColors?: Readonly<Record<string, string>>;
  showComments?: boolean;
  density?: 'compact' | 'comfortable';
  sort?: ListSort;
  order?: SortOrder;
  onSort?: (sort: ListSort) => void;
  loading?: boolean;
  variant?: ListVariant;
  viewerId?: string | null;
  emptyText?: string;
  quietInheritedCollab?: boolean;
  hideFileMarks?: boolean;
}

// Presses on these are left to the element itself.
const OWN_PRESS_SELECTOR = 'button, a, input, textarea, select, label, th, [data-own-press]';

interface DragRecord {
  x: number;
  y: number;
  active: boolean;
  base: Set<string>;
  applied: ReadonlySet<string>;
  id: string | null;
}

interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const sameSet = (a: ReadonlySet<string>, b: ReadonlySet<string>) => a.size === b.size && [...a].every((x) => b.has(x));

export function FileList<N extends FileNode>(props: FileListProps<N>) {
  const {
    nodes,
    mode,
    checked,
    onToggleCheck,
    onCheckedChange,
    onOpen,
    onComments,
    onCommitRename,
    renderName,
    formatBytes = defaultFormatBytes,
    tagColors,
    showComments = false,
    density,
    sort,
    order,
    onSort,
    loading = false,
    variant = 'files',
    viewerId,
    emptyText = '这里空空如也',
    quietInheritedCollab,
    hideFileMarks,
  } = props;

  const latest = useLatest(props);
  const board = useRef<HTMLDivElement>(null);
  const drag = useRef<DragRecord | null>(null);
  const memory = useRef(newClickMemory());
  const hovered = useRef<Element | null>(null);
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [skeleton, setSkeleton] = useState(false);
  const hints = useToast();
  const pushHint = hints.push;

  const waiting = loading && nodes.length === 0;
  useEffect(() => {
    if (!waiting) {
      setSkeleton(false);
      return undefined;
    }
    // Fast loads finish before the skeleton would show, so they do not flash.
    const t = setTimeout(() => setSkeleton(true), SKELETON_DELAY_MS);
    return () => clearTimeout(t);
  }, [waiting]);

  useEffect(() => {
    const replace = (next: Set<string>, prev: ReadonlySet<string>) => {
      const p = latest.current;
      if (p.onCheckedChange) p.onCheckedChange(next);
      else if (p.onToggleCheck) {
        for (const n of p.nodes) if (prev.has(n.id) !== next.has(n.id)) p.onToggleCheck(n.id, next.has(n.id));
      }
    };
    const click = (id: string, e: MouseEvent) => {
      const p = latest.current;
      const node = p.nodes.find((n) => n.id === id);
      if (!node) return;
      const r = decideClick(memory.current, {
        id,
        order: p.nodes.map((n) => n.id),
        checked: p.checked,
        shift: e.shiftKey,
        mod: e.metaKey || e.ctrlKey,
        variant: p.variant ?? 'files',
        now: Date.now(),
      });
      if (r.toggle !== undefined) {
        if (p.onToggleCheck) p.onToggleCheck(id, !p.checked.has(id));
        else if (p.onCheckedChange) {
          const next = new Set(p.checked);
          if (!next.delete(id)) next.add(id);
          p.onCheckedChange(next);
        }
      }
      if (r.selection) replace(r.selection, p.checked);
      if (r.open && p.onOpen) p.onOpen(node);
      if (r.hint && p.onOpen) pushHint(isFile(node) ? '双击预览' : '双击进入', 'warn');
    };
    const move = (e: MouseEvent) => {
      const d = drag.current;
      if (!d || !board.current) return;
      if (!d.active) {
        if (Math.hypot(e.clientX - d.x, e.clientY - d.y) < MARQUEE_START_PX) return;
        d.active = true;
      }
      const rect: Box = {
        left: Math.min(d.x, e.clientX),
        top: Math.min(d.y, e.clientY),
        right: Math.max(d.x, e.clientX),
        bottom: Math.max(d.y, e.clientY),
        width: Math.abs(e.clientX - d.x),
        height: Math.abs(e.clientY - d.y),
      };
      setMarquee({ left: rect.left, top: rect.top, width: rect.width, height: rect.height });
      const next = new Set(d.base);
      board.current.querySelectorAll('[data-node-id]').forEach((el) => {
        if (boxesOverlap(rect, boxOf(el))) next.add(el.getAttribute('data-node-id') ?? '');
      });
      if (!sameSet(next, d.applied)) {
        replace(next, d.applied);
        d.applied = next;
      }
    };
    const up = (e: MouseEvent) => {
      const d = drag.current;
      drag.current = null;
      if (!d) return;
      if (d.active) {
        setMarquee(null);
        return;
      }
      if (d.id !== null) click(d.id, e);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [latest, pushHint]);

  const press = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const target = e.target as Element;
    if (target.closest(OWN_PRESS_SELECTOR)) return;
    const mod = e.metaKey || e.ctrlKey;
    const item = target.closest('[data-node-id]');
    drag.current = {
      x: e.clientX,
      y: e.clientY,
      active: false,
      base: mod ? new Set(checked) : new Set(),
      applied: checked,
      id: item?.getAttribute('data-node-id') ?? null,
    };
  };

  // Hover is one class moved between elements, so that rows do not re-render on every move.
  const hover = (e: ReactMouseEvent) => {
    const el = (e.target as Element).closest('[data-node-id]');
    if (el !== hovered.current) {
      hovered.current?.classList.remove('is-hover');
      hovered.current = el;
    }
    el?.classList.add('is-hover');
  };
  const unhover = () => {
    hovered.current?.classList.remove('is-hover');
    hovered.current = null;
  };

  const selectable = !!(onToggleCheck || onCheckedChange);
  const toggleOne = (id: string, on: boolean) => {
    if (onToggleCheck) onToggleCheck(id, on);
    else if (onCheckedChange) {
      const next = new Set(checked);
      if (on) next.add(id);
      else next.delete(id);
      onCheckedChange(next);
    }
  };
  const shownIds = nodes.map((n) => n.id);
  const selectedShown = shownIds.filter((id) => checked.has(id)).length;
  const allChecked = nodes.length > 0 && selectedShown === nodes.length;
  const someChecked = selectedShown > 0 && !allChecked;
  const selectAll = () => {
    const next = allChecked ? new Set<string>() : new Set(shownIds);
    if (onCheckedChange) onCheckedChange(next);
    else if (onToggleCheck) for (const id of shownIds) if (checked.has(id) !== next.has(id)) onToggleCheck(id, next.has(id));
  };
  const selectAllBox = (
    <input
      type="checkbox"
      aria-label="全选"
      checked={allChecked}
      ref={(el) => {
        if (el) el.indeterminate = someChecked;
      }}
      onChange={selectAll}
    />
  );

  const openByKey = (node: N) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' && e.target === e.currentTarget && onOpen) {
      memory.current.lastOpen = Date.now();
      onOpen(node);
    }
  };

  const ctx: RowActionContext<N> = {
    ...props,
    variant,
    startRename: onCommitRename ? (n) => setRenaming(n.id) : undefined,
  };

  const nameMarks = (node: N) => (
    <>
      {!hideFileMarks && <RowTags tags={displayTags(node, quietInheritedCollab)} colors={tagColors} />}
      {collabShown(node, quietInheritedCollab) && <CollabAvatars names={node.collaborators ?? []} />}
      <EditingMark node={node} />
      <ControlMarks node={node} />
      {node.starred && (
        <span className="star" aria-label="已收藏">
          ★
        </span>
      )}
    </>
  );

  const nameText = (node: N, className: string) => (
    <span className={className} title={node.name}>
      {renderName ? renderName(node) : node.name}
    </span>
  );

  const hasFiles = nodes.some((n) => isFile(n));
  const filesVariant = variant === 'files';

  const sortHead = (key: ListSort, label: string, className: string) => {
    const active = sort === key;
    const arrow = active ? (order === 'desc' ? '↓' : '↑') : '';
    return (
      <th className={className} aria-sort={active ? (order === 'desc' ? 'descending' : 'ascending') : undefined}>
        {onSort ? (
          <button type="button" className={`sort-head${active ? ' active' : ''}`} onClick={() => onSort(key)}>
            {label}
            {arrow && <span className="sort-arrow">{arrow}</span>}
          </button>
        ) : (
          <span className={`sort-head${active ? ' active' : ''}`}>
            {label}
            {arrow && <span className="sort-arrow">{arrow}</span>}
          </span>
        )}
      </th>
    );
  };

  const row = (node: N) => {
    const on = checked.has(node.id);
    const icons = rowIcons(node, ctx);
    const more = moreEntries(node, ctx);
    return (
      <tr
        key={node.id}
        data-node-id={node.id}
        className={`file-row${on ? ' selected' : ''}`}
        aria-selected={on}
        tabIndex={0}
        onKeyDown={openByKey(node)}
      >
        {selectable && (
          <td className="c-check">
            <input type="checkbox" aria-label={`选择 ${node.name}`} checked={on} onChange={(e) => toggleOne(node.id, e.target.checked)} />
          </td>
        )}
        <td className="c-name">
          <div className="name-cell">
            <FileIcon node={node} size="sm" />
            <div className="name-main">
              <div className="name-line">
                {renaming === node.id && onCommitRename ? (
                  <RenameField node={node} onCommit={onCommitRename} onNotice={props.onRenameNotice} onDone={() => setRenaming(null)} />
                ) : (
                  nameText(node, 'name-text')
                )}
                {nameMarks(node)}
              </div>
              <Byline node={node} quiet={quietInheritedCollab} />
            </div>
          </div>
        </td>
        {hasFiles && <td className="c-size">{isFile(node) ? formatBytes(node.size) : ''}</td>}
        {filesVariant && (
          <td className="c-creator">
            <CreatorCell node={node} viewerId={viewerId} />
          </td>
        )}
        <td className="c-time">{formatRelative(node.mtime)}</td>
        {filesVariant && <td className="c-comments">{commentsCounted(node) && <CommentButton node={node} onComments={onComments} />}</td>}
        <td className="c-actions">
          <div className="row-actions">
            {icons.map((ic) => (
              <ActBtn key={ic.key} tip={ic.label} className={`act-${ic.key}${ic.key === 'purge' || ic.key === 'trash' ? ' danger' : ''}`} onClick={ic.run}>
                <ActIcon>{ActPaths[ic.key]}</ActIcon>
              </ActBtn>
            ))}
            {more.length > 0 && <MoreMenu items={more} />}
          </div>
        </td>
      </tr>
    );
  };

  const card = (node: N) => {
    const on = checked.has(node.id);
    return (
      <div
        key={node.id}
        data-node-id={node.id}
        className={`card${on ? ' selected' : ''}`}
        role="listitem"
        aria-label={node.name}
        aria-selected={on}
        tabIndex={0}
        onKeyDown={openByKey(node)}
      >
        {selectable && (
          <input type="checkbox" className="card-check" aria-label={`选择 ${node.name}`} checked={on} onChange={(e) => toggleOne(node.id, e.target.checked)} />
        )}
        {!hideFileMarks && <CardTag tags={displayTags(node, quietInheritedCollab)} colors={tagColors} />}
        <FileIcon node={node} size="lg" className="card-icon" />
        {nameText(node, 'card-name')}
        {collabShown(node, quietInheritedCollab) && <CollabAvatars names={node.collaborators ?? []} />}
        <Byline node={node} quiet={quietInheritedCollab} />
        <EditingMark node={node} />
        <div className="card-meta">
          <span>{isFile(node) ? formatBytes(node.size) : formatRelative(node.mtime)}</span>
          {showComments && onComments && isFile(node) && <CommentButton node={node} onComments={onComments} />}
        </div>
      </div>
    );
  };

  let content: ReactNode;
  if (waiting) {
    content = skeleton ? <ListSkeleton mode={mode} /> : <div className="file-waiting" aria-busy="true" aria-label="正在加载" />;
  } else if (nodes.length === 0) {
    content = (
      <div className="file-empty">
        <div className="empty-mark" aria-hidden="true">
          📁
        </div>
        <div className="empty-text">{emptyText}</div>
      </div>
    );
  } else {
    const compact = density === 'compact' ? ' compact' : '';
    content = (
      <div
        ref={board}
        className={`file-board mode-${mode}${loading ? ' refreshing' : ''}${selectedShown > 0 ? ' has-selection' : ''}`}
        aria-busy={loading || undefined}
        onMouseDown={press}
        onMouseOver={hover}
        onMouseMove={hover}
        onMouseLeave={unhover}
      >
        {mode === 'list' ? (
          <table className={`file-table${compact}`}>
            <thead>
              <tr>
                {selectable && <th className="c-check">{selectAllBox}</th>}
                {sortHead('name', '名称', 'c-name')}
                {hasFiles && sortHead('size', '大小', 'c-size')}
                {filesVariant && <th className="c-creator">创建者</th>}
                {sortHead('mtime', '修改时间', 'c-time')}
                {filesVariant && <th className="c-comments">评论</th>}
                <th className="c-actions">操作</th>
              </tr>
            </thead>
            <tbody>{nodes.map(row)}</tbody>
          </table>
        ) : (
          <>
            {selectable && (
              <div className="grid-head">
                <label className="select-all">
                  {selectAllBox}
                  <span>全选</span>
                </label>
              </div>
            )}
            <div className={`file-grid${compact}`} role="list">
              {nodes.map(card)}
            </div>
          </>
        )}
      </div>
    );
  }

  return (
    <>
      {content}
      {marquee && (
        <Portal>
          <div className="marquee" style={marquee} />
        </Portal>
      )}
      <Toasts items={hints.items} />
    </>
  );
}
