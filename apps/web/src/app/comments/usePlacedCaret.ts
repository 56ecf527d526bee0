// After picked names were inserted the editor gets the focus back with the caret behind them;
// the position is applied once the new text is drawn.

import { useLayoutEffect, useState, type RefObject } from 'react';

export function usePlacedCaret(box: RefObject<HTMLTextAreaElement>): (caret: number) => void {
  const [caret, setCaret] = useState<number | null>(null);
  useLayoutEffect(() => {
    if (caret === null || !box.current) return;
    box.current.focus();
    box.current.setSelectionRange(caret, caret);
    setCaret(null);
  }, [caret, box]);
  return setCaret;
}
