// Pull to refresh on the pane's scroll box. React attaches touch listeners as passive, and a
// passive listener cannot keep the page from scrolling while the bar is pulled, so the gesture
// listens on the element itself.

import { useEffect, useRef, useState, type RefObject } from 'react';

export const PULL_MAX = 84;
export const PULL_THRESHOLD = 46;
export const PULL_HOLD = 52;
export const PULL_MIN_SPIN_MS = 560;
export const PULL_COLLAPSE_MS = 340;
/** How near the top the list must be for a touch to start the gesture. */
const TOP_SLACK = 2;
/** A sideways move beyond this that beats the vertical one is a swipe, not a pull. */
const SIDEWAYS = 14;

/** The bar's height for a finger moved `d` px down: quick at first, then stiff, never above the cap. */
export function pullHeight(d: number): number {
  if (d <= 0) return 0;
  if (d < 150) return Math.min(PULL_MAX, d * 0.52);
  return Math.min(PULL_MAX, 78 + (d - 150) * 0.15);
}

export function pullAngle(height: number): number {
  return Math.min(4 * height, 220);
}

export interface PullState {
  height: number;
  spinning: boolean;
  /** A refresh runs or its bar still collapses. */
  refreshing: boolean;
  /** The finger is down: the bar follows it without easing. */
  dragging: boolean;
}

const IDLE: PullState = { height: 0, spinning: false, refreshing: false, dragging: false };

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function usePullToRefresh(box: RefObject<HTMLElement | null>, refresh: () => Promise<unknown>, enabled: boolean): PullState {
  const [state, setState] = useState<PullState>(IDLE);
  const latest = useRef({ refresh, enabled });
  latest.current = { refresh, enabled };

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    let start: { x: number; y: number } | null = null;
    let height = 0;
    let running = false;
    let gone = false;

    const show = (next: PullState) => {
      if (!gone) setState(next);
    };
    const collapse = () => {
      start = null;
      height = 0;
      if (!running) show(IDLE);
    };

    const onStart = (event: TouchEvent) => {
      if (running || !latest.current.enabled || event.touches.length !== 1 || el.scrollTop > TOP_SLACK) {
        start = null;
        return;
      }
      start = { x: event.touches[0].clientX, y: event.touches[0].clientY };
      height = 0;
    };

    const onMove = (event: TouchEvent) => {
      if (!start || running) return;
      const touch = event.touches[0];
      if (!touch) return;
      const dx = touch.clientX - start.x;
      const dy = touch.clientY - start.y;
      if (Math.abs(dx) > SIDEWAYS && Math.abs(dx) > Math.abs(dy)) {
        collapse();
        return;
      }
      height = pullHeight(dy);
      if (height > 0 && event.cancelable) event.preventDefault();
      show({ height, spinning: height >= PULL_THRESHOLD, refreshing: false, dragging: height > 0 });
    };

    const onEnd = () => {
      if (!start) return;
      const pulled = height;
      start = null;
      height = 0;
      if (pulled < PULL_THRESHOLD) {
        show(IDLE);
        return;
      }
      running = true;
      show({ height: PULL_HOLD, spinning: true, refreshing: true, dragging: false });
      const began = Date.now();
      void (async () => {
        try {
          await latest.current.refresh();
        } catch {
          // The listing shows its own failure; the bar only has to go.
        }
        const left = PULL_MIN_SPIN_MS - (Date.now() - began);
        if (left > 0) await wait(left);
        show({ height: 0, spinning: true, refreshing: true, dragging: false });
        await wait(PULL_COLLAPSE_MS);
        running = false;
        show(IDLE);
      })();
    };

    el.addEventListener('touchstart', onStart, { passive: true });
    el.addEventListener('touchmove', onMove, { passive: false });
    el.addEventListener('touchend', onEnd);
    el.addEventListener('pointerup', onEnd);
    el.addEventListener('touchcancel', collapse);
    el.addEventListener('contextmenu', collapse);
    return () => {
      gone = true;
      el.removeEventListener('touchstart', onStart);
      el.removeEventListener('touchmove', onMove);
      el.removeEventListener('touchend', onEnd);
      el.removeEventListener('pointerup', onEnd);
      el.removeEventListener('touchcancel', collapse);
      el.removeEventListener('contextmenu', collapse);
    };
  }, [box]);

  return state;
}
