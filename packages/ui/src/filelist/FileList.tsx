// The one list of files and folders: a table or a grid of cards with the selection gestures,
// opening by double click, inline rename, the row actions and the state marks. It owns no
// data: nodes, the selection and every action come from the caller.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { formatBytes as defaultFormatBytes } from '@harbex/core';
import { useHeldFor, useLatest } from '../hooks';
import { FolderMark } from '../icons';
import { isFile } from '../nodeRules';
import { boxesOverlap, boxOf } from '../placement';
import { Portal } from '../portal';
import { Toasts, useToast } from '../toast';
import type { Box, FileNode, ListSort, SortOrder, ToastKind, ViewMode } from '../types';
import type { FileRowActions, RowActionContext, TrashRowActions } from './rowActions';
import { FileCard, FileRow, type RowLook } from './rows';
import { useRowWindow } from './rowWindow';
import { decideClick, newClickMemory } from './selection';
import { ListSkeleton } from './Skeleton';

export const SKELETON_DELAY_MS = 180;
export const MARQUEE_START_PX = 5;

/** What every variant of the list takes besides its actions. */
export interface FileListCommonProps<N extends FileNode> {
  nodes: readonly N[];
  mode: ViewMode;
  checked: ReadonlySet<string>;
  onToggleCheck?: (id: string, on: boolean) => void;
  /** Replaces the whole selection at once (marquee, select-all, ranges). */
  onCheckedChange?: (ids: Set<string>) => void;
  renderName?: (node: N) => ReactNode;
  formatBytes?: (n: number) => string;
  tagColors?: Readonly<Record<string, string>>;
  density?: 'compact' | 'comfortable';
  sort?: ListSort;
  order?: SortOrder;
  onSort?: (sort: ListSort) => void;
  loading?: boolean;
  viewerId?: string | null;
  emptyText?: string;
  quietInheritedCollab?: boolean;
  hideFileMarks?: boolean;
  /** The end of the list scrolled into view; asked again only once more nodes came. */
  onReachEnd?: () => void;
}

export interface FilesVariantProps<N extends FileNode> {
  variant?: 'files';
  actions?: FileRowActions<N>;
  classEnabled?: boolean;
  /** Comment counts on grid cards. */
  showComments?: boolean;
}

export interface TrashVariantProps<N extends FileNode> {
  variant: 'trash';
  actions?: TrashRowActions<N>;
}

export type FileListProps<N extends FileNode> = FileListCommonProps<N> & (FilesVariantProps<N> | TrashVariantProps<N>);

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

type AnyActions<N extends FileNode> = FileRowActions<N> & TrashRowActions<N>;
type ActionKey = keyof AnyActions<FileNode>;
const NO_ACTIONS: AnyActions<FileNode> = {};

/**
 * Actions that call whatever the caller gives now. Rows keep the same object while the set of
 * offered actions stays, so a caller that builds its handlers anew on every render does not
 * redraw every row.
 */
function useOfferedActions<N extends FileNode>(actions: AnyActions<N>, current: () => AnyActions<N>): AnyActions<N> {
  const offered = (Object.keys(actions) as ActionKey[]).filter((k) => actions[k]).sort().join(' ');
  return useMemo(() => {
    const out: Record<string, unknown> = {};
    for (const key of offered.split(' ').filter(Boolean) as ActionKey[]) {
      out[key] = (...args: unknown[]) => (current()[key] as ((...a: unknown[]) => unknown) | undefined)?.(...args);
    }
    return out as AnyActions<N>;
  }, [offered, current]);
}

export function FileList<N extends FileNode>(props: FileListProps<N>) {
  const {
    nodes,
    mode,
    checked,
    onToggleCheck,
    onCheckedChange,
    renderName,
    formatBytes = defaultFormatBytes,
    tagColors,
    density,
    sort,
    order,
    onSort,
    loading = false,
    viewerId,
    emptyText = '这里空空如也',
    quietInheritedCollab,
    hideFileMarks,
  } = props;
  const variant = props.variant ?? 'files';
  const classEnabled = props.variant !== 'trash' && !!props.classEnabled;
  const showComments = props.variant !== 'trash' && !!props.showComments;

  const latest = useLatest(props);
  const board = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const drag = useRef<DragRecord | null>(null);
  const memory = useRef(newClickMemory());
  const hovered = useRef<Element | null>(null);
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const hints = useToast();
  const pushHint = hints.push;

  const currentActions = useCallback(() => (latest.current.actions ?? NO_ACTIONS) as AnyActions<N>, [latest]);
  const actions = useOfferedActions((props.actions ?? NO_ACTIONS) as AnyActions<N>, currentActions);

  const waiting = loading && nodes.length === 0;
  // Fast loads finish before the skeleton or the dimmed board would show, so they do not flash:
  // a realtime refresh of the folder on screen, usually over in a few milliseconds, changes
  // nothing that is drawn unless its listing does.
  const skeleton = useHeldFor(waiting, SKELETON_DELAY_MS);
  const refreshing = useHeldFor(loading && nodes.length > 0, SKELETON_DELAY_MS);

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
      const open = p.actions?.onOpen;
      if (r.open && open) open(node);
      if (r.hint && open) pushHint(isFile(node) ? '双击预览' : '双击进入', 'warn');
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

  // The end marker is watched again whenever the list changes length, so that a short page that
  // leaves the end in view still asks for the next one. The same list is asked once per length;
  // a list that shrank or starts with another node is another list (another folder).
  const reachEnd = !!props.onReachEnd;
  const asked = useRef<{ length: number; first: string | undefined } | null>(null);
  const first = nodes[0]?.id;
  useEffect(() => {
    const el = end.current;
    if (!reachEnd || !el || typeof IntersectionObserver === 'undefined') return undefined;
    const watch = new IntersectionObserver((entries) => {
      if (!entries.some((x) => x.isIntersecting)) return;
      const p = latest.current;
      const now = { length: p.nodes.length, first: p.nodes[0]?.id };
      const last = asked.current;
      if (last && last.first === now.first && now.length <= last.length) return;
      asked.current = now;
      p.onReachEnd?.();
    });
    watch.observe(el);
    return () => watch.disconnect();
  }, [reachEnd, nodes.length, first, mode, latest]);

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
  const toggle = useCallback(
    (id: string, on: boolean) => {
      const p = latest.current;
      if (p.onToggleCheck) p.onToggleCheck(id, on);
      else if (p.onCheckedChange) {
        const next = new Set(p.checked);
        if (on) next.add(id);
        else next.delete(id);
        p.onCheckedChange(next);
      }
    },
    [latest],
  );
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

  const openByKey = useCallback(
    (node: N, e: KeyboardEvent) => {
      const open = latest.current.actions?.onOpen;
      if (e.key === 'Enter' && e.target === e.currentTarget && open) {
        memory.current.lastOpen = Date.now();
        open(node);
      }
    },
    [latest],
  );
  const renameNotice = useCallback((text: string, kind: ToastKind) => {
    const a = latest.current.actions as FileRowActions<N> | undefined;
    a?.onRenameNotice?.(text, kind);
  }, [latest]);
  const renameDone = useCallback(() => setRenaming(null), []);
  const startRename = useCallback((n: N) => setRenaming(n.id), []);

  const hasFiles = nodes.some((n) => isFile(n));
  const inlineRename = variant === 'files' && !!actions.onCommitRename;
  const ctx = useMemo<RowActionContext<N>>(
    () =>
      variant === 'trash'
        ? { variant, actions, viewerId }
        : { variant, actions, viewerId, classEnabled, startRename: inlineRename ? startRename : undefined },
    [variant, actions, viewerId, classEnabled, inlineRename, startRename],
  );
  const look = useMemo<RowLook<N>>(
    () => ({
      ctx,
      selectable,
      hasFiles,
      renderName,
      formatBytes,
      tagColors,
      showComments,
      quietInheritedCollab,
      hideFileMarks,
      viewerId,
      toggle,
      openByKey,
      commitRename: inlineRename ? actions.onCommitRename : undefined,
      renameNotice,
      renameDone,
    }),
    [ctx, selectable, hasFiles, renderName, formatBytes, tagColors, showComments, quietInheritedCollab, hideFileMarks, viewerId, toggle, openByKey, inlineRename, actions, renameNotice, renameDone],
  );
  const filesVariant = variant === 'files';
  const columns = (selectable ? 1 : 0) + 3 + (hasFiles ? 1 : 0) + (filesVariant ? 2 : 0);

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

  let content: ReactNode;
  if (waiting) {
    content = skeleton ? <ListSkeleton mode={mode} /> : <div className="file-waiting" role="status" aria-busy="true" aria-label="正在加载" />;
  } else if (nodes.length === 0) {
    content = (
      <div className="file-empty">
        <div className="empty-mark" aria-hidden="true">
          <FolderMark />
        </div>
        <div className="empty-text">{emptyText}</div>
      </div>
    );
  } else {
    const compact = density === 'compact' ? ' compact' : '';
    content = (
      <div
        ref={board}
        className={`file-board mode-${mode}${refreshing ? ' refreshing' : ''}${selectedShown > 0 ? ' has-selection' : ''}`}
        aria-busy={refreshing || undefined}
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
            <TableBody nodes={nodes} checked={checked} renaming={renaming} look={look} columns={columns} />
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
            <CardGrid nodes={nodes} checked={checked} look={look} className={`file-grid${compact}`} />
          </>
        )}
        {reachEnd && <div ref={end} className="file-end" aria-hidden="true" />}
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

interface ItemsProps<N extends FileNode> {
  nodes: readonly N[];
  checked: ReadonlySet<string>;
  look: RowLook<N>;
}

/** The table's rows; a long list draws only those near the view (scrolling redraws only this). */
function TableBody<N extends FileNode>({ nodes, checked, renaming, look, columns }: ItemsProps<N> & { renaming: string | null; columns: number }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const pin = renaming === null ? -1 : nodes.findIndex((n) => n.id === renaming);
  const win = useRowWindow(nodes.length, body, pin);
  return (
    <tbody ref={body}>
      {win.before > 0 && <RowSpacer height={win.before} columns={columns} />}
      {nodes.slice(win.start, win.end).map((n) => (
        <FileRow key={n.id} node={n} on={checked.has(n.id)} renaming={renaming === n.id} look={look} />
      ))}
      {win.after > 0 && <RowSpacer height={win.after} columns={columns} />}
    </tbody>
  );
}

function CardGrid<N extends FileNode>({ nodes, checked, look, className }: ItemsProps<N> & { className: string }) {
  const grid = useRef<HTMLDivElement>(null);
  const win = useRowWindow(nodes.length, grid, -1);
  return (
    <div ref={grid} className={className} role="list">
      {win.before > 0 && <div className="file-spacer" style={{ height: win.before }} aria-hidden="true" />}
      {nodes.slice(win.start, win.end).map((n) => (
        <FileCard key={n.id} node={n} on={checked.has(n.id)} renaming={false} look={look} />
      ))}
      {win.after > 0 && <div className="file-spacer" style={{ height: win.after }} aria-hidden="true" />}
    </div>
  );
}

/** Keeps the height of the rows that are not drawn. */
function RowSpacer({ height, columns }: { height: number; columns: number }) {
  return (
    <tr className="file-spacer" aria-hidden="true">
      <td colSpan={columns} style={{ height }} />
    </tr>
  );
}
