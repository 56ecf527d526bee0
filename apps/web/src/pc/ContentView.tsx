// The content area's view for the current page.

import type { ReactNode } from 'react';
import { nodeApi, recentApi, type Node } from '@harbex/core';
import type { FileListProps } from '@harbex/ui';
import { useNodeList } from './useNodeList';
import { NodesPane, type NodesPaneProps } from './views/FileViews';

type FlatProps = Omit<NodesPaneProps, 'nodes' | 'loading' | 'error'> & { load: () => Promise<readonly Node[]> };

/** Recent and starred items: one load per mount; the frame remounts it to reload. */
export function FlatListView({ load, ...pane }: FlatProps) {
  const list = useNodeList(load);
  return <NodesPane {...pane} nodes={list.nodes} loading={list.loading} error={list.error} />;
}

export const FLAT_LOADERS = {
  recent: async () => (await recentApi.list({ limit: 100 }))?.list ?? [],
  favorites: async () => (await nodeApi.starred({ limit: 200 }))?.list ?? [],
} as const;

export type ListHandlers = Pick<
  FileListProps<Node>,
  'onOpen' | 'onDownload' | 'onToggleStar' | 'onTrash' | 'onCopy' | 'onCommitRename' | 'onLocate' | 'onControl'
>;

export function Content({ children }: { children: ReactNode }) {
  return <div className="content">{children}</div>;
}
