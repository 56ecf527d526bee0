// Small hooks shared by the controls.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

/** A ref that always holds the latest value, for listeners registered once. */
export function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

/**
 * `flag`, once it has held for `delayMs`; false again as soon as it drops. A state that is over
 * sooner (a fast load) never reaches the screen, so it neither flashes nor redraws anything.
 */
export function useHeldFor(flag: boolean, delayMs: number): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    if (!flag) {
      setHeld(false);
      return undefined;
    }
    const t = setTimeout(() => setHeld(true), delayMs);
    return () => clearTimeout(t);
  }, [flag, delayMs]);
  return flag && held;
}

/** While `shown`, any scroll (of any container) or resize calls `hide`: the anchor has moved. */
export function useHideOnScroll(shown: boolean, hide: () => void): void {
  const latest = useLatest(hide);
  useEffect(() => {
    if (!shown) return undefined;
    const h = () => latest.current();
    window.addEventListener('scroll', h, true);
    window.addEventListener('resize', h);
    return () => {
      window.removeEventListener('scroll', h, true);
      window.removeEventListener('resize', h);
    };
  }, [shown, latest]);
}
