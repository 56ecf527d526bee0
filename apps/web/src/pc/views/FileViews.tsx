// The two list views over the file list: the current folder with its error, and the flat lists
// (recent, starred, tags) that show what changed last at the top. The folder view hands its
// caller's actions object straight to the list: the list offers exactly the actions given.

import { useMemo } from 'react';
import { sortNodesForDisplay, type Node } from '@harbex/core';
import { FileList, ListState, type FileListCommonProps, type FileRowActions } from '@harbex/ui';

export interface FolderViewProps extends FileListCommonProps<Node> {
  actions: FileRowActions<Node>;
  error?: string | null;
  onRetry?: () => void;
  classEnabled?: boolean;
  showComments?: boolean;
}

export function FolderView({ error, onRetry, loading, emptyText, ...list }: FolderViewProps) {
  return (
    <ListState error={error} onRetry={onRetry}>
      <FileList<Node> {...list} variant="files" loading={loading} emptyText={loading ? '加载中…' : (emptyText ?? '这里还没有文件，点「上传」试试')} />
    </ListState>
  );
}

export interface NodesPaneProps extends FileListCommonProps<Node> {
  actions: FileRowActions<Node>;
  error?: string | null;
  onRetry?: () => void;
  /** Keep the service's order (search relevance) instead of the newest first. */
  keepOrder?: boolean;
}

// A flat list gathers nodes from many folders: what belongs to managing a folder's contents
// (rename, trash, share, the file controls) is done where the node lives, reached by 打开所在目录.
const FLAT_LIST_ACTIONS = [
  'onOpen',
  'onDownload',
  'onToggleStar',
  'onVersions',
  'onOfficeEdit',
  'onCopy',
  'onTags',
  'onLocate',
  'onCollaborators',
  'onComments',
  'onSendToChat',
] as const satisfies readonly (keyof FileRowActions<Node>)[];

/** The caller's actions that a flat list offers; any other is left out. */
export function flatListActions(actions: FileRowActions<Node>): FileRowActions<Node> {
  return Object.fromEntries(FLAT_LIST_ACTIONS.filter((key) => actions[key]).map((key) => [key, actions[key]]));
}

export function NodesPane({ nodes, error, onRetry, keepOrder = false, actions, ...list }: NodesPaneProps) {
  const offered = useMemo(() => flatListActions(actions), [actions]);
  return (
    <ListState error={error} onRetry={onRetry}>
      <FileList<Node> {...list} actions={offered} variant="files" nodes={keepOrder ? nodes : sortNodesForDisplay(nodes, 'mtime', 'desc')} />
    </ListState>
  );
}
