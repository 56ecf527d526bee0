// A drop-down in the dialogs' look, in place of the native one. Its list is drawn on the body
// and follows the button on scroll and resize.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useDismiss } from './dismiss';
import { boxOf, selectListPlacement, windowSize, type ListPlacement } from './placement';
import { Portal } from './portal';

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

export function Select<V extends string | number>({ value, options, onChange, ariaLabel, className, disabled }: SelectProps<V>) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<ListPlacement | null>(null);
  // The list is drawn on the body, outside the modal's layer: inside a modal it must rise above it.
  const [inModal, setInModal] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const chosen = options.find((o) => o.value === value);
  const close = () => {
    setOpen(false);
    setPos(null);
  };
  useDismiss(open, [button, list], close);

  useLayoutEffect(() => {
    if (!open) return undefined;
    const place = () => {
      if (button.current && list.current) {
        setPos(selectListPlacement(boxOf(button.current), list.current.offsetHeight, windowSize()));
      }
    };
    place();
    const sel = list.current?.querySelector<HTMLElement>('[aria-selected="true"]') ?? list.current?.querySelector<HTMLElement>('[role="option"]');
    sel?.focus({ preventScroll: true });
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, options.length]);

  const openList = () => {
    setInModal(!!button.current?.closest('.modal-mask'));
    setOpen(true);
  };

  const choose = (v: V) => {
    close();
    button.current?.focus();
    onChange(v);
  };

  const moveFocus = (e: KeyboardEvent<HTMLDivElement>) => {
    // Escape closes the list (see useDismiss); the focus goes back to the button, still in the dialog.
    if (e.key === 'Escape') button.current?.focus();
    // Tab leaves the list the way it leaves a native one: closed, from the button.
    if (e.key === 'Tab') {
      e.preventDefault();
      close();
      button.current?.focus();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const items = [...(list.current?.querySelectorAll<HTMLElement>('[role="option"]') ?? [])];
    const i = items.indexOf(document.activeElement as HTMLElement);
    const next = e.key === 'ArrowDown' ? Math.min(items.length - 1, i + 1) : Math.max(0, i - 1);
    items[next]?.focus();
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
        onClick={() => (open ? close() : openList())}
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
      {open && (
        <Portal>
          <div
            ref={list}
            role="listbox"
            aria-label={ariaLabel}
            className={`select-list${inModal ? ' in-modal' : ''}`}
            onKeyDown={moveFocus}
            style={pos ? { left: pos.left, top: pos.top, minWidth: pos.minWidth } : { left: 0, top: 0, visibility: 'hidden' }}
          >
            {options.map((o) => (
              <button
                key={String(o.value)}
                type="button"
                role="option"
                aria-selected={o.value === value}
                className={`select-option${o.value === value ? ' selected' : ''}`}
                onClick={() => choose(o.value)}
              >
                {o.label}
              </button>
            ))}
          </div>
        </Portal>
      )}
    </>
  );
}
