// The three list views over the file list: a plain pass-through (with its trash form), the
// current folder with its error, and the flat lists of recent and starred items.

import { sortNodesForDisplay, type Node } from '@harbex/core';
import { FileList, type FileListProps } from '@harbex/ui';

export type FilesViewProps = Omit<FileListProps<Node>, 'variant'> & { variant?: 'files' | 'trash' };

const TRASH_WITHHELD = [
  'onRename',
  'onCommitRename',
  'onTrash',
  'onToggleStar',
  'onShare',
  'onVersions',
  'onOfficeEdit',
  'onCopy',
  'onTags',
  'onLocate',
  'onCollaborators',
  'onComments',
  'onSendToChat',
  'onControl',
] as const;

/** In the trash only restoring, purging and downloading make sense. */
export function FilesView({ variant = 'files', emptyText = '这里空空如也', ...rest }: FilesViewProps) {
  if (variant === 'trash') {
    const kept: Partial<typeof rest> = { ...rest };
    for (const key of TRASH_WITHHELD) delete kept[key];
    return <FileList<Node> {...(kept as typeof rest)} variant="trash" classEnabled={false} showComments={false} emptyText={emptyText} />;
  }
  return <FileList<Node> {...rest} variant="files" emptyText={emptyText} />;
}

export function EmptyError({ error }: { error: string }) {
  return (
    <div className="file-empty" role="alert">
      <div className="empty-mark" aria-hidden="true">
        ⚠️
      </div>
      <div className="empty-text">{error}</div>
    </div>
  );
}

export type FileViewProps = Omit<FilesViewProps, 'variant'> & { error?: string | null };

export function FileView({ error, loading, emptyText, ...rest }: FileViewProps) {
  if (error) return <EmptyError error={error} />;
  return <FilesView {...rest} loading={loading} emptyText={loading ? '加载中…' : (emptyText ?? '这里还没有文件，点「上传」试试')} />;
}

type PaneActions = Pick<
  FileListProps<Node>,
  | 'onDownload'
  | 'onToggleStar'
  | 'onVersions'
  | 'onOfficeEdit'
  | 'onCopy'
  | 'onTags'
  | 'onLocate'
  | 'onCollaborators'
  | 'onComments'
  | 'onSendToChat'
>;

export interface NodesPaneProps extends PaneActions {
  nodes: readonly Node[];
  loading?: boolean;
  error?: string | null;
  emptyText: string;
  mode: FileListProps<Node>['mode'];
  checked: ReadonlySet<string>;
  onCheckedChange?: (ids: Set<string>) => void;
  onToggleCheck?: (id: string, on: boolean) => void;
  onOpen?: (node: Node) => void;
  density?: 'compact' | 'comfortable';
  tagColors?: Readonly<Record<string, string>>;
  viewerId?: string | null;
}

/** Flat lists show what changed last at the top. */
export function NodesPane({ nodes, error, ...rest }: NodesPaneProps) {
  if (error) return <EmptyError error={error} />;
  return <FileList<Node> {...rest} variant="files" nodes={sortNodesForDisplay(nodes, 'mtime', 'desc')} />;
}
