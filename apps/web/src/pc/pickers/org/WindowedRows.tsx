// A long list of rows of one height drawn only near the view of its own scrolling box, so that a
// tree of thousands of members paints as fast as a short one. A short list draws every row.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export const ROW_HEIGHT = 30;
const WINDOW_FROM = 200;
const OVERSCAN = 20;

export interface WindowedRowsProps<R> {
  rows: readonly R[];
  rowKey: (row: R) => string;
  renderRow: (row: R) => ReactNode;
  className?: string;
  label?: string;
}

export function WindowedRows<R>({ rows, rowKey, renderRow, className, label }: WindowedRowsProps<R>) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 600 });
  useLayoutEffect(() => {
    const el = box.current;
    if (el && el.clientHeight > 0) setView((v) => (v.height === el.clientHeight ? v : { ...v, height: el.clientHeight }));
  }, [rows.length]);
  const windowed = rows.length > WINDOW_FROM;
  const first = windowed ? Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN) : 0;
  const last = windowed ? Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN) : rows.length;
  return (
    <div
      ref={box}
      className={className}
      role="tree"
      aria-label={label}
      onScroll={windowed ? (e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight || 600 }) : undefined}
    >
      {windowed && <div style={{ height: first * ROW_HEIGHT }} aria-hidden="true" />}
      {rows.slice(first, last).map((row) => (
        <div key={rowKey(row)} className="org-row-slot" style={windowed ? { height: ROW_HEIGHT } : undefined}>
          {renderRow(row)}
        </div>
      ))}
      {windowed && <div style={{ height: (rows.length - last) * ROW_HEIGHT }} aria-hidden="true" />}
    </div>
  );
}
