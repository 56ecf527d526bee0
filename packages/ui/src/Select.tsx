// A drop-down in the dialogs' look, in place of the native one. Its list is drawn on the body, or
// inside the dialog it was opened from (so that the dialog's focus trap holds it), and follows
// the button on scroll and resize. By keyboard it is a list box: the chosen option takes the
// focus, the arrows move, Enter or Space choose, Escape and Tab close it on the button.
import { useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useDismiss } from './dismiss';
import { useMenuKeys } from './menuKeys';
import { boxOf, selectListPlacement, windowSize, type ListPlacement } from './placement';

export interface SelectOption<V extends string | number> {
  value: V;
  label: string;
}

export interface SelectProps<V extends string | number> {
  value: V | null | undefined;
  options: readonly SelectOption<V>[];
  onChange: (value: V) => void;
  ariaLabel?: string;
  className?: string;
  disabled?: boolean;
}

const OPTIONS = '[role="option"]';
const CHOSEN = '[role="option"][aria-selected="true"]';

export function Select<V extends string | number>({ value, options, onChange, ariaLabel, className, disabled }: SelectProps<V>) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<ListPlacement | null>(null);
  // The layer the list is drawn in: the dialog around the button, else the body.
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const chosen = options.find((o) => o.value === value);
  const close = () => {
    setOpen(false);
    setPos(null);
  };
  // The options take the focus once placed: a hidden list cannot hold it.
  const keys = useMenuKeys(open && pos !== null, list, () => button.current, close, { items: OPTIONS, initial: CHOSEN });
  useDismiss(open, [button, list], keys.dismiss);

  useLayoutEffect(() => {
    if (!open) return undefined;
    const place = () => {
      if (button.current && list.current) {
        setPos(selectListPlacement(boxOf(button.current), list.current.offsetHeight, windowSize()));
      }
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, options.length]);

  const openList = () => {
    setLayer(button.current?.closest<HTMLElement>('[role="dialog"]') ?? document.body);
    setOpen(true);
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className={`select${open ? ' open' : ''}${className ? ` ${className}` : ''}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        // The name holds the value it shows, so that saying what is seen reaches it.
        aria-label={ariaLabel ? `${ariaLabel} ${chosen ? chosen.label : '请选择'}` : undefined}
        disabled={disabled}
        onClick={() => (open ? keys.dismiss() : openList())}
        onKeyDown={(e) => {
          if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && !open) {
            e.preventDefault();
            openList();
          }
        }}
      >
        <span className="select-value">{chosen ? chosen.label : '请选择'}</span>
        <svg className="select-caret" width={12} height={12} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden="true">
          <path d="M6 9l6 6 6-6" />
        </svg>
      </button>
      {open &&
        layer &&
        createPortal(
          <div
            ref={list}
            role="listbox"
            aria-label={ariaLabel}
            className="select-list"
            onKeyDown={keys.onKeyDown}
            style={pos ? { left: pos.left, top: pos.top, minWidth: pos.minWidth } : { left: 0, top: 0, visibility: 'hidden' }}
          >
            {options.map((o) => (
              <button
                key={String(o.value)}
                type="button"
                role="option"
                aria-selected={o.value === value}
                tabIndex={-1}
                className={`select-option${o.value === value ? ' selected' : ''}`}
                onClick={keys.pick(() => onChange(o.value))}
              >
                {o.label}
              </button>
            ))}
          </div>,
          layer,
        )}
    </>
  );
}
