// Folder browsing for a signed-in view, shared by the wide-screen and the mobile interface. The
// state lives in one store per mounted frame (packages/core's FolderBrowsing); this hook only
// subscribes to it, starts the first listing, hands on late preferences and lists a folder again
// when the connection that its listing failed for comes back.

import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type { NodeSort } from '@harbex/shared';
import { nodeApi, onConnectionBack } from '@harbex/core';
import { FolderBrowsing, type BrowsingApi, type BrowsingSnapshot } from '@harbex/core/files';
import type { EntityId, Node } from '@harbex/core';

export interface FilesState extends BrowsingSnapshot {
  setSort: (sort: NodeSort) => void;
  toggleOrder: () => void;
  goto: (id: EntityId) => void;
  enterRoot: (id: EntityId, name: string) => void;
  openInto: (node: Pick<Node, 'id' | 'name' | 'node_type'>) => void;
  locate: (node: Pick<Node, 'id' | 'name' | 'node_type'>, withPersonalRoot?: boolean) => Promise<void>;
  up: () => void;
  refresh: () => Promise<void>;
  addNode: (node: Node) => void;
  removeNodes: (ids: Iterable<EntityId>) => void;
  replaceNode: (node: Node) => void;
  clearEditing: (id: EntityId) => void;
  loadMore: () => Promise<void>;
}

export function useFiles(rootId: EntityId, defaultSort?: NodeSort | null, api: BrowsingApi = nodeApi): FilesState {
  const [store] = useState(() => new FolderBrowsing({ rootId, api, defaultSort: defaultSort ?? undefined }));
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);

  useEffect(() => {
    void store.refresh();
  }, [store]);

  useEffect(() => onConnectionBack(() => store.reloadIfCut()), [store]);

  useEffect(() => {
    store.applyDefaultSort(defaultSort);
  }, [store, defaultSort]);

  const actions = useMemo(
    () => ({
      setSort: (sort: NodeSort) => store.setSort(sort),
      toggleOrder: () => store.toggleOrder(),
      goto: (id: EntityId) => store.goto(id),
      enterRoot: (id: EntityId, name: string) => store.enterRoot(id, name),
      openInto: (node: Pick<Node, 'id' | 'name' | 'node_type'>) => store.openInto(node),
      locate: (node: Pick<Node, 'id' | 'name' | 'node_type'>, withPersonalRoot?: boolean) => store.locate(node, withPersonalRoot),
      up: () => store.up(),
      refresh: () => store.refresh(),
      addNode: (node: Node) => store.addNode(node),
      removeNodes: (ids: Iterable<EntityId>) => store.removeNodes(ids),
      replaceNode: (node: Node) => store.replaceNode(node),
      clearEditing: (id: EntityId) => store.clearEditing(id),
      loadMore: () => store.loadMore(),
    }),
    [store],
  );

  return useMemo(() => ({ ...snapshot, ...actions }), [snapshot, actions]);
}
