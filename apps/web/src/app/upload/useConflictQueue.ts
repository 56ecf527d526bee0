// One name decision at a time for a whole batch, whatever draws the question: decisions asked
// while one is open wait their turn, so every caller gets its own answer, and whoever still
// waits when the owner goes gets "none" rather than a promise that never settles.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { ConflictChoice } from './conflicts';

/** "reject" is never chosen here. */
export type ConflictDecision = 'rename' | 'overwrite';

interface Pending {
  choices: readonly ConflictChoice[];
  resolve: (decision: ConflictDecision | null) => void;
}

export interface ConflictQueue {
  choose: (choices: readonly ConflictChoice[]) => Promise<ConflictDecision | null>;
  /** The choices of the decision on screen, or null. */
  current: readonly ConflictChoice[] | null;
  /** Settles the decision on screen; null is the user's "none". */
  answer: (decision: ConflictDecision | null) => void;
}

export function useConflictQueue(): ConflictQueue {
  const queue = useRef<Pending[]>([]);
  const [current, setCurrent] = useState<Pending | null>(null);

  useEffect(() => {
    const waiting = queue.current;
    return () => {
      for (const p of waiting.splice(0)) p.resolve(null);
    };
  }, []);

  const choose = useCallback((choices: readonly ConflictChoice[]) => {
    if (choices.length === 0) return Promise.resolve<ConflictDecision | null>('rename');
    return new Promise<ConflictDecision | null>((resolve) => {
      queue.current.push({ choices, resolve });
      setCurrent((shown) => shown ?? queue.current[0]);
    });
  }, []);

  const answer = useCallback((decision: ConflictDecision | null) => {
    const done = queue.current.shift();
    done?.resolve(decision);
    setCurrent(queue.current[0] ?? null);
  }, []);

  return { choose, current: current?.choices ?? null, answer };
}
