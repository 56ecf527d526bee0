// A flat one-shot list (recent, starred, a tag): loads at mount, on `reload` and when the frame's
// lists go stale, publishing only the newest call's result while mounted. Nodes patched
// elsewhere in the frame (a star, a rename) are replaced here too.

import { useCallback, useEffect } from 'react';
import type { EntityId, Node } from '@harbex/core';
import { useLoader } from '@harbex/ui';
import { useListsIfAny } from '../frame/FrameContext';

export interface NodeListState {
  nodes: Node[];
  loading: boolean;
  error: string | null;
  reload: () => Promise<void>;
  removeNodes: (ids: Iterable<EntityId>) => void;
  replaceNode: (node: Node) => void;
}

const NONE: Node[] = [];

export function useNodeList(loader: () => Promise<readonly Node[]>, inputs: readonly unknown[] = []): NodeListState {
  const lists = useListsIfAny();
  const epoch = lists?.epoch ?? 0;
  const { data, loading, error, reload, update } = useLoader(async () => [...(await loader())], [epoch, ...inputs], { initial: NONE });

  const replaceNode = useCallback((node: Node) => update((list) => list.map((n) => (n.id === node.id ? node : n))), [update]);
  const removeNodes = useCallback(
    (ids: Iterable<EntityId>) => {
      const gone = new Set(ids);
      update((list) => list.filter((n) => !gone.has(n.id)));
    },
    [update],
  );

  const onPatch = lists?.onPatch;
  useEffect(() => onPatch?.(replaceNode), [onPatch, replaceNode]);

  return { nodes: data, loading, error, reload, removeNodes, replaceNode };
}
