// A flat list page (recent, starred, a tag): its own loader, reloaded when the frame's lists go
// stale, with the actions a node offers outside its folder.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import type { FileRowActions } from '@harbex/ui';
import { useNodeActions } from '../../app/files/useNodeActions';
import { useNodeList } from '../../app/files/useNodeList';
import { useListProps } from '../frame/useListProps';
import { NodesPane } from './FileViews';

export interface FlatListProps {
  load: () => Promise<readonly Node[]>;
  emptyText: string;
}

/** The frame's shared actions as a list of nodes from many folders uses them. */
export function useFlatListActions(): FileRowActions<Node> {
  const shared = useListProps();
  const nodeActions = useNodeActions();
  return useMemo<FileRowActions<Node>>(
    () => ({ ...shared.actions, onOpen: nodeActions.openListed, onLocate: (n) => void nodeActions.locate(n), onCopy: (n) => void nodeActions.copy(n) }),
    [shared.actions, nodeActions],
  );
}

export function FlatList({ load, emptyText }: FlatListProps) {
  const list = useNodeList(load);
  const shared = useListProps();
  const actions = useFlatListActions();
  return (
    <NodesPane
      {...shared.list}
      actions={actions}
      nodes={list.nodes}
      loading={list.loading}
      error={list.error}
      onRetry={() => void list.reload()}
      emptyText={emptyText}
    />
  );
}
