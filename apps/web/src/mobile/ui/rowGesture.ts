// The file row's touch gestures: a press, a long press, and a horizontal swipe that uncovers the
// row's buttons. A touch that starts at the left edge belongs to the system's back gesture.

import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

/** Touches starting this close to the row's left edge are the system's back gesture. */
export const EDGE = 24;
/** Width of one swipe button. */
export const BTN = 76;
export const MAX_SWIPE_BUTTONS = 2;
export const LONG_PRESS_MS = 480;
/** Movement beyond this is no longer a press. */
export const MOVE_PX = 10;

export function swipeWidth(actionCount: number): number {
  return BTN * Math.min(MAX_SWIPE_BUTTONS, Math.max(0, actionCount));
}

export interface RowGestureOptions {
  /** Width of the swipe buttons; 0 for a row without actions. */
  width: number;
  open: boolean;
  selecting: boolean;
  onOpenChange: (open: boolean) => void;
  onPress: () => void;
  onLongPress: () => void;
  onCheck: () => void;
}

interface Press {
  pointerId: number;
  x: number;
  y: number;
  /** Started at the edge: neither a swipe nor a long press. */
  ignored: boolean;
  moved: boolean;
  dragging: boolean;
  /** A vertical move handed the gesture to scrolling. */
  scrolling: boolean;
  offset: number;
}

export interface RowGesture {
  /** The content's offset while a finger drags it; null when resting. */
  drag: number | null;
  /** True once for the click that follows a press the row took (a mouse drag ending on a button
   *  must not also press it). */
  takeClick: () => boolean;
  /** A press the row leaves to its own buttons. */
  pass: () => void;
  handlers: {
    onPointerDown: (event: ReactPointerEvent<HTMLElement>) => void;
    onPointerMove: (event: ReactPointerEvent<HTMLElement>) => void;
    onPointerUp: (event: ReactPointerEvent<HTMLElement>) => void;
    onPointerCancel: () => void;
  };
}

export function useRowGesture(options: RowGestureOptions): RowGesture {
  const latest = useRef(options);
  latest.current = options;
  const press = useRef<Press | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [drag, setDrag] = useState<number | null>(null);
  const claimed = useRef(false);

  const stopTimer = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => stopTimer, [stopTimer]);

  const reset = useCallback(() => {
    stopTimer();
    press.current = null;
    setDrag(null);
  }, [stopTimer]);

  const onPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      if (event.button !== undefined && event.button > 0) return;
      stopTimer();
      claimed.current = true;
      const left = event.currentTarget.getBoundingClientRect().left;
      const ignored = event.clientX - left < EDGE;
      // Touch pointers are captured by the browser already; a mouse drag must not lose the row.
      if (event.pointerType === 'mouse' && typeof event.currentTarget.setPointerCapture === 'function') {
        event.currentTarget.setPointerCapture(event.pointerId);
      }
      press.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, ignored, moved: false, dragging: false, scrolling: false, offset: 0 };
      setDrag(null);
      if (ignored || latest.current.selecting) return;
      timer.current = setTimeout(() => {
        timer.current = null;
        const current = press.current;
        if (!current) return;
        current.moved = true;
        latest.current.onLongPress();
      }, LONG_PRESS_MS);
    },
    [stopTimer],
  );

  const onPointerMove = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const current = press.current;
      if (!current || current.pointerId !== event.pointerId) return;
      const dx = event.clientX - current.x;
      const dy = event.clientY - current.y;
      if (Math.abs(dx) > MOVE_PX || Math.abs(dy) > MOVE_PX) {
        stopTimer();
        current.moved = true;
      }
      const { width, open, selecting } = latest.current;
      if (selecting || current.ignored || width <= 0 || current.scrolling) return;
      if (Math.abs(dy) > Math.abs(dx)) {
        if (Math.abs(dy) > MOVE_PX) {
          current.scrolling = true;
          current.dragging = false;
          setDrag(null);
        }
        return;
      }
      if (!current.dragging && Math.abs(dx) <= MOVE_PX) return;
      current.dragging = true;
      const base = open ? -width : 0;
      current.offset = Math.min(0, Math.max(-width, base + dx));
      setDrag(current.offset);
    },
    [stopTimer],
  );

  const onPointerUp = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const current = press.current;
      if (!current || current.pointerId !== event.pointerId) return;
      reset();
      const { width, open, selecting, onOpenChange, onPress, onCheck } = latest.current;
      if (current.dragging) {
        const next = current.offset < -width / 2;
        if (next !== open) onOpenChange(next);
        return;
      }
      if (current.moved) return;
      if (selecting) onCheck();
      else if (open) onOpenChange(false);
      else onPress();
    },
    [reset],
  );

  const takeClick = useCallback(() => {
    const was = claimed.current;
    claimed.current = false;
    return was;
  }, []);
  const pass = useCallback(() => {
    claimed.current = false;
  }, []);

  return { drag, takeClick, pass, handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: reset } };
}
