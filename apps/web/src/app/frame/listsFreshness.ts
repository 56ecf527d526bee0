// The flat lists' freshness: a counter the lists reload on (events and actions carry only ids),
// and patches of single nodes that every list showing the node applies at once, so that an
// optimistic change reaches the folder and the flat lists alike.

import { useCallback, useMemo, useState } from 'react';
import type { Node } from '@harbex/core';

export type NodePatchListener = (node: Node) => void;

export interface ListsFreshness {
  epoch: number;
  /** Reloads every flat list. */
  bump: () => void;
  /** Replaces the node in every list that shows it. */
  patch: (node: Node) => void;
  onPatch: (listener: NodePatchListener) => () => void;
}

export function useListsFreshness(): ListsFreshness {
  const [epoch, setEpoch] = useState(0);
  const [listeners] = useState(() => new Set<NodePatchListener>());
  const bump = useCallback(() => setEpoch((n) => n + 1), []);
  const patch = useCallback((node: Node) => listeners.forEach((listener) => listener(node)), [listeners]);
  const onPatch = useCallback(
    (listener: NodePatchListener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    [listeners],
  );
  return useMemo(() => ({ epoch, bump, patch, onPatch }), [epoch, bump, patch, onPatch]);
}
