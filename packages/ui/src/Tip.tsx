// Hover and focus tips of action buttons and state marks, drawn on the body above the element
// (below it near the top of the window) and hidden on any scroll or resize.
import { useLayoutEffect, useRef, useState, type FocusEvent, type MouseEvent, type ReactElement } from 'react';
import { useHideOnScroll } from './hooks';
import { boxOf, tipPlacement, windowSize, type Point } from './placement';
import { Portal } from './portal';
import type { Box } from './types';

function TipBubble({ anchor, text }: { anchor: Box; text: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<(Point & { below: boolean }) | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setPos(tipPlacement(anchor, { width: el.offsetWidth, height: el.offsetHeight }, windowSize()));
  }, [anchor, text]);
  return (
    <div
      ref={ref}
      role="tooltip"
      className={`tip${pos?.below ? ' tip-below' : ''}`}
      style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: 'hidden' }}
    >
      {text}
    </div>
  );
}

export interface TipHandlers {
  onMouseEnter: (e: MouseEvent<HTMLElement>) => void;
  onMouseLeave: () => void;
  onFocus: (e: FocusEvent<HTMLElement>) => void;
  onBlur: () => void;
}

export function useTip(text: string | null | undefined): { handlers: TipHandlers; tip: ReactElement | null } {
  const [anchor, setAnchor] = useState<Box | null>(null);
  useHideOnScroll(anchor !== null, () => setAnchor(null));
  const show = (e: { currentTarget: HTMLElement }) => {
    if (text) setAnchor(boxOf(e.currentTarget));
  };
  const hide = () => setAnchor(null);
  return {
    handlers: { onMouseEnter: show, onMouseLeave: hide, onFocus: show, onBlur: hide },
    tip: anchor && text ? (
      <Portal>
        <TipBubble anchor={anchor} text={text} />
      </Portal>
    ) : null,
  };
}
