// The items carrying one tag, or (with a title and a loader) another list of the same kind such as
// the collaboration list. A tag list hides the items' tag chips and collaborator marks.

import { useCallback } from 'react';
import { nodeApi, type Node } from '@harbex/core';
import type { FileListCommonProps, FileRowActions } from '@harbex/ui';
import { useNodeList } from '../../../app/files/useNodeList';
import { NodesPane } from '../../views/FileViews';

export interface TagViewProps extends Omit<FileListCommonProps<Node>, 'nodes' | 'emptyText' | 'loading'> {
  tag: string;
  title?: string;
  loader?: () => Promise<readonly Node[]>;
  actions: FileRowActions<Node>;
}

export function TagView({ tag, title, loader, actions, ...list }: TagViewProps) {
  const load = useCallback(() => (loader ? loader() : nodeApi.nodesByTag(tag)), [loader, tag]);
  const items = useNodeList(load, [tag, title ?? '']);
  const emptyText = items.loading ? '加载中…' : title ? `没有${title}文件` : `没有打了「${tag}」的文件`;
  return (
    <NodesPane
      {...list}
      actions={actions}
      nodes={items.nodes}
      loading={items.loading}
      error={items.error}
      onRetry={() => void items.reload()}
      emptyText={emptyText}
      quietInheritedCollab={!title}
      hideFileMarks={!title}
    />
  );
}
