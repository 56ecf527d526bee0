// The small icon button of rows and bars: its tip is its accessible name, and a disabled one
// stays focusable (so the tip still explains it) but ignores clicks.
import type { MouseEvent, ReactNode } from 'react';
import { useTip } from './Tip';

export interface ActBtnProps {
  tip: string;
  className?: string;
  pressed?: boolean;
  /** A button that opens a menu: it says so, and whether the menu is open, instead of pressed. */
  popup?: 'menu';
  disabled?: boolean;
  onClick?: (e: MouseEvent<HTMLButtonElement>) => void;
  children: ReactNode;
}

export function ActBtn({ tip, className, pressed, popup, disabled, onClick, children }: ActBtnProps) {
  const { handlers, tip: bubble } = useTip(tip);
  return (
    <>
      <button
        type="button"
        className={`act-btn${className ? ` ${className}` : ''}${disabled ? ' off' : ''}${pressed ? ' on' : ''}`}
        aria-label={tip}
        aria-pressed={popup ? undefined : pressed}
        aria-haspopup={popup}
        aria-expanded={popup ? !!pressed : undefined}
        aria-disabled={disabled || undefined}
        onClick={(e) => {
          if (disabled) return;
          onClick?.(e);
        }}
        {...handlers}
      >
        {children}
      </button>
      {bubble}
    </>
  );
}

/** A 16-pixel frame for one stroke icon on a 24-unit grid. */
export function ActIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      className="act-icon"
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const ActPaths = {
  download: <path d="M12 4v11M7 10.5l5 5 5-5M5 20h14" />,
  restore: <path d="M4 12a8 8 0 1 0 2.4-5.7M4 4v4.5h4.5" />,
  purge: <path d="M5 7h14M10 7V5h4v2M7 7l1 13h8l1-13M10 11l4 4M14 11l-4 4" />,
  trash: <path d="M5 7h14M10 7V5h4v2M7 7l1 13h8l1-13M10.5 11v5.5M13.5 11v5.5" />,
  more: <path d="M6 12h.01M12 12h.01M18 12h.01" strokeWidth={3} />,
};
