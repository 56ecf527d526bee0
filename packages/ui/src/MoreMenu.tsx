// The "更多" button and its menu, drawn on the body and kept inside the window.
import { useLayoutEffect, useRef, useState } from 'react';
import { ActBtn, ActIcon, ActPaths } from './ActBtn';
import { useDismiss } from './dismiss';
import { boxOf, moreMenuPlacement, windowSize, type Point } from './placement';
import { closeThen } from './closeThen';
import { Portal } from './portal';
import type { MoreItem } from './types';

export interface MoreMenuProps {
  items: readonly MoreItem[];
  /** Label and tip of the button (default "更多"). */
  label?: string;
  className?: string;
}

export function MoreMenu({ items, label = '更多', className }: MoreMenuProps) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<Point | null>(null);
  const wrap = useRef<HTMLSpanElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = () => {
    setOpen(false);
    setPos(null);
  };
  useDismiss(open, [wrap, menu], close, { onScrollOrResize: true });
  useLayoutEffect(() => {
    if (!open || !menu.current || !wrap.current) return;
    const m = menu.current;
    setPos(moreMenuPlacement(boxOf(wrap.current), { width: m.offsetWidth, height: m.offsetHeight }, windowSize()));
  }, [open, items.length]);
  if (items.length === 0) return null;
  return (
    <span ref={wrap} className={`more-wrap${className ? ` ${className}` : ''}`}>
      <ActBtn tip={label} pressed={open} onClick={() => (open ? close() : setOpen(true))}>
        <ActIcon>{ActPaths.more}</ActIcon>
      </ActBtn>
      {open && (
        <Portal>
          <div
            ref={menu}
            role="menu"
            aria-label={label}
            className="more-menu"
            style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: 'hidden' }}
          >
            {items.map((it) => (
              <button
                key={it.key}
                type="button"
                role="menuitem"
                className={`more-item${it.danger ? ' danger' : ''}`}
                data-key={it.key}
                onClick={() => closeThen(close, it.onSelect)}
              >
                {it.label}
              </button>
            ))}
          </div>
        </Portal>
      )}
    </span>
  );
}
