// Waiting that the user should not notice: a skeleton drawn only after a short delay, a "slow"
// hint only after a long one.

import { useEffect, useState } from 'react';

export const SKELETON_DELAY = 280;
export const SLOW_AFTER = 3000;

/** True once `active` has lasted `ms`; at once when `ms` ≤ 0; false as soon as `active` ends. */
export function useDelayed(active: boolean, ms: number = SKELETON_DELAY): boolean {
  const [late, setLate] = useState(false);
  useEffect(() => {
    if (!active || ms <= 0) return;
    const timer = setTimeout(() => setLate(true), ms);
    return () => {
      clearTimeout(timer);
      setLate(false);
    };
  }, [active, ms]);
  return active && (ms <= 0 || late);
}

/** True once `loading` has lasted `ms` (3 s by default); false when loading ends. */
export function useSlow(loading: boolean, ms: number = SLOW_AFTER): boolean {
  return useDelayed(loading, ms);
}
