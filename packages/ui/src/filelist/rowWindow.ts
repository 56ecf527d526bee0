// Which rows (or cards) of a long list are drawn: the ones in view of the scrolling container
// plus a margin, with the height of the others kept by spacers. A folder of thousands of
// entries otherwise costs its whole table in style, layout and paint on every scrolled frame.
// Short lists, and pages without layout (a document of no height), draw everything. A list that
// is hidden (another tab, a screen over it) keeps the window it had: its container measures 0 px
// then, and drawing every row for it would mount thousands that nobody can see.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Lists up to this length are drawn whole. */
export const WINDOW_MIN = 120;
/** Lines drawn beyond each edge of the view. */
const OVERSCAN_LINES = 10;
/** The first drawn line moves in steps, so that scrolling redraws the window now and then. */
const STEP_LINES = 8;
/** Lines drawn before anything was measured. */
const FIRST_LINES = 30;

export interface RowWindow {
  start: number;
  end: number;
  /** Heights of the spacers before and after the drawn items, in pixels (0: no spacer). */
  before: number;
  after: number;
}

interface Layout {
  scroller: HTMLElement;
  perLine: number;
  pitch: number;
  /** The container's gap between lines, which a spacer line also gets. */
  gap: number;
  /** Where the items start in the scroller's content. */
  offset: number;
}

function scrollerOf(el: Element): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if (y === 'auto' || y === 'scroll') return p;
  }
  return null;
}

/** Items per line and the distance from one line to the next, read from the drawn items. */
function measure(body: HTMLElement, before: number): Layout | null {
  const scroller = scrollerOf(body);
  const items = body.querySelectorAll<HTMLElement>(':scope > [data-node-id]');
  if (!scroller || scroller.clientHeight === 0 || items.length === 0) return null;
  const gap = parseFloat(getComputedStyle(body).rowGap) || 0;
  const top = items[0].offsetTop;
  let perLine = 1;
  while (perLine < items.length && items[perLine].offsetTop === top) perLine += 1;
  const lines = Math.ceil(items.length / perLine);
  const pitch =
    lines > 1 ? (items[(lines - 1) * perLine].offsetTop - top) / (lines - 1) : items[items.length - 1].offsetHeight + gap;
  const first = items[0].getBoundingClientRect().top;
  const offset = first - scroller.getBoundingClientRect().top + scroller.scrollTop - (before > 0 ? before + gap : 0);
  return { scroller, perLine, pitch: Math.max(1, pitch), gap, offset };
}

/** The part of the list in view when it was last measured. */
interface View {
  layout: Layout;
  /** How far the view's top is below the first item. */
  above: number;
  height: number;
}

/** A page that is laid out, where a scroller of no height is one that is not displayed. */
function hiddenScroller(body: HTMLElement): boolean {
  const scroller = scrollerOf(body);
  return !!scroller && scroller.clientHeight === 0 && document.documentElement.clientHeight > 0;
}

function windowAt(count: number, view: View, pin: number): RowWindow {
  const l = view.layout;
  const lines = Math.ceil(count / l.perLine);
  const inView = Math.ceil(view.height / l.pitch);
  let first = Math.floor(Math.max(0, view.above) / l.pitch) - OVERSCAN_LINES;
  first = Math.max(0, Math.floor(first / STEP_LINES) * STEP_LINES);
  let last = Math.min(lines, first + inView + 2 * OVERSCAN_LINES + STEP_LINES);
  if (pin >= 0) {
    const line = Math.floor(pin / l.perLine);
    first = Math.min(first, line);
    last = Math.max(last, line + 1);
  }
  return {
    start: first * l.perLine,
    end: Math.min(count, last * l.perLine),
    before: first > 0 ? first * l.pitch - l.gap : 0,
    after: last < lines ? (lines - last) * l.pitch - l.gap : 0,
  };
}

function sameWindow(a: RowWindow, b: RowWindow) {
  return a.start === b.start && a.end === b.end && a.before === b.before && a.after === b.after;
}

/**
 * `body` is the element that holds the items (the table body or the grid); `pin` is an index
 * that must stay drawn (the row being renamed).
 */
export function useRowWindow(count: number, body: RefObject<HTMLElement | null>, pin: number): RowWindow {
  const whole = count <= WINDOW_MIN;
  const layout = useRef<Layout | null>(null);
  const seen = useRef<View | null>(null);
  const [win, setWin] = useState<RowWindow>(() => ({ start: 0, end: Math.min(count, FIRST_LINES), before: 0, after: 0 }));
  const shown = useRef(win);
  shown.current = win;

  const update = useCallback(() => {
    const el = body.current;
    if (whole || !el) return;
    // Measured once per layout (again on resize): rows of different heights would otherwise
    // move the window back and forth as they come and go.
    layout.current ??= measure(el, shown.current.before);
    const l = layout.current;
    let next: RowWindow;
    if (l) {
      seen.current = { layout: l, above: l.scroller.scrollTop - l.offset, height: l.scroller.clientHeight };
      next = windowAt(count, seen.current, pin);
    } else if (hiddenScroller(el)) {
      // Where it was when last seen, for a length that may have changed meanwhile; the spacers
      // keep the content's height, so the scroll position is there when the list shows again.
      next = seen.current ? windowAt(count, seen.current, pin) : { start: 0, end: Math.min(count, FIRST_LINES), before: 0, after: 0 };
    } else {
      next = { start: 0, end: count, before: 0, after: 0 };
    }
    setWin((w) => (sameWindow(w, next) ? w : next));
  }, [body, count, whole, pin]);

  // Before the first paint of a new length, and whenever the pinned row changes.
  useLayoutEffect(update, [update]);

  useLayoutEffect(() => {
    const scroller = body.current && scrollerOf(body.current);
    if (whole || !scroller) return undefined;
    let frame = 0;
    const later = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        update();
      });
    };
    scroller.addEventListener('scroll', later, { passive: true });
    const resize =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            layout.current = null;
            later();
          });
    resize?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', later);
      resize?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [body, whole, update]);

  return whole ? { start: 0, end: count, before: 0, after: 0 } : { ...win, end: Math.min(win.end, count) };
}
