// Small hooks shared by the controls.
import { useEffect, useLayoutEffect, useRef } from 'react';

/** A ref that always holds the latest value, for listeners registered once. */
export function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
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
