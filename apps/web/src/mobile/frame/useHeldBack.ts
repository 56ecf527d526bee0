// A screen that shows something in its own place (a picker) closes that first on a back step,
// instead of leaving with it and losing what the screen held; a screen that must finish before it
// goes (the Office editor's save) takes the step itself and leaves when it is done.

import { useEffect } from 'react';
import { useLatest } from '@harbex/ui';
import { useMobile } from './MobileContext';

export function useHeldBack(active: boolean, close: () => void): void {
  const { holdBack } = useMobile();
  const latest = useLatest(close);
  useEffect(() => {
    if (!active) return undefined;
    return holdBack(() => {
      latest.current();
      return true;
    });
  }, [active, holdBack, latest]);
}
