// The two list views over the file list: the current folder with its error, and the flat lists
// (recent, starred, search) that show what changed last at the top. Each hands its caller's
// actions object straight to the list: the list offers exactly the actions given.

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

export function NodesPane({ nodes, error, onRetry, keepOrder = false, ...list }: NodesPaneProps) {
  return (
    <ListState error={error} onRetry={onRetry}>
      <FileList<Node> {...list} variant="files" nodes={keepOrder ? nodes : sortNodesForDisplay(nodes, 'mtime', 'desc')} />
    </ListState>
  );
}
