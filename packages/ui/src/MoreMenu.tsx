// The "更多" button and its menu, drawn on the body and kept inside the window.
import { useLayoutEffect, useRef, useState } from 'react';
import { ActBtn, ActIcon, ActPaths } from './ActBtn';
import { useDismiss } from './dismiss';
import { useMenuKeys } from './menuKeys';
import { boxOf, moreMenuPlacement, windowSize, type Point } from './placement';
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
  // The entries take the focus once placed: a hidden menu cannot hold it.
  const keys = useMenuKeys(open && pos !== null, menu, () => wrap.current?.querySelector('button'), close);
  useDismiss(open, [wrap, menu], keys.dismiss, { onScrollOrResize: true });
  useLayoutEffect(() => {
    if (!open || !menu.current || !wrap.current) return;
    const m = menu.current;
    setPos(moreMenuPlacement(boxOf(wrap.current), { width: m.offsetWidth, height: m.offsetHeight }, windowSize()));
  }, [open, items.length]);
  if (items.length === 0) return null;
  return (
    <span ref={wrap} className={`more-wrap${className ? ` ${className}` : ''}`}>
      <ActBtn tip={label} pressed={open} popup="menu" onClick={() => (open ? close() : setOpen(true))}>
        <ActIcon>{ActPaths.more}</ActIcon>
      </ActBtn>
      {open && (
        <Portal>
          <div
            ref={menu}
            role="menu"
            aria-label={label}
            className="more-menu"
            onKeyDown={keys.onKeyDown}
            style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: 'hidden' }}
          >
            {items.map((it) => (
              <button
                key={it.key}
                type="button"
                role="menuitem"
                className={`more-item${it.danger ? ' danger' : ''}`}
                data-key={it.key}
                tabIndex={-1}
                onClick={keys.pick(it.onSelect)}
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
