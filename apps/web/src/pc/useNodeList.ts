// A flat one-shot list (recent, starred, a tag): loads at mount and on `reload`, publishing only
// the newest call's result while mounted.

import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf, type EntityId, type Node } from '@harbex/core';
import { LOAD_FAILED } from '@harbex/core/files/listing';

export interface NodeListState {
  nodes: Node[];
  loading: boolean;
  error: string | null;
  reload: () => Promise<void>;
  removeNodes: (ids: Iterable<EntityId>) => void;
  replaceNode: (node: Node) => void;
}

export function useNodeList(loader: () => Promise<readonly Node[]>): NodeListState {
  const [nodes, setNodes] = useState<Node[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(loader);
  const seq = useRef(0);
  const mounted = useRef(false);

  useEffect(() => {
    latest.current = loader;
  });

  const reload = useCallback(async () => {
    const my = ++seq.current;
    const live = () => mounted.current && my === seq.current;
    setLoading(true);
    setError(null);
    try {
      const list = await latest.current();
      if (live()) setNodes([...list]);
    } catch (e) {
      if (live()) {
        setError(messageOf(e) || LOAD_FAILED);
        setNodes([]);
      }
    } finally {
      if (live()) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void reload();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  const removeNodes = useCallback((ids: Iterable<EntityId>) => {
    const gone = new Set(ids);
    setNodes((list) => list.filter((n) => !gone.has(n.id)));
  }, []);

  const replaceNode = useCallback((node: Node) => {
    setNodes((list) => list.map((n) => (n.id === node.id ? node : n)));
  }, []);

  return { nodes, loading, error, reload, removeNodes, replaceNode };
}
