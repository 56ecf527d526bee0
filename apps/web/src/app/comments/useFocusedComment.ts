// The comment a link or a notification pointed at: found in the drawn list, scrolled to the
// middle and marked for a moment. Items carry their id in `data-comment-id`.

import { useEffect, useRef, useState, type RefObject } from 'react';
import type { EntityId } from '@harbex/core';
import type { ToastKind } from '@harbex/ui';

/** How long the comment a link pointed at stays marked. */
export const FOCUS_MARK_MS = 2400;

/**
 * Scrolls the comment a link or notification pointed at to the middle of the list once the first
 * load is over, and marks it for a moment; a comment no longer listed is said once.
 */
export function useFocusedComment(
  list: RefObject<HTMLDivElement>,
  focusId: EntityId | undefined,
  /** The list is loading, or hidden behind a picker. */
  waiting: boolean,
  comments: readonly unknown[],
  onToast: (text: string, kind: ToastKind) => void,
): EntityId | null {
  const [marked, setMarked] = useState<EntityId | null>(null);
  const settled = useRef(false);
  useEffect(() => {
    if (!focusId || waiting || settled.current) return;
    settled.current = true;
    const items = list.current?.querySelectorAll<HTMLElement>('[data-comment-id]') ?? [];
    const found = [...items].find((el) => el.dataset.commentId === focusId);
    if (!found) {
      onToast('评论不存在或已删除', 'warn');
      return;
    }
    found.scrollIntoView?.({ block: 'center' });
    setMarked(focusId);
  }, [focusId, waiting, comments, list, onToast]);
  useEffect(() => {
    if (!marked) return undefined;
    const timer = setTimeout(() => setMarked(null), FOCUS_MARK_MS);
    return () => clearTimeout(timer);
  }, [marked]);
  return marked;
}
