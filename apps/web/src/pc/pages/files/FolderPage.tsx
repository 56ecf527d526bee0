// The folder browser: the current folder's listing with its rights, the following pages loaded
// as the list scrolls to its end, and the folder's own actions (rename, trash, copy, controls).
// "我的文件" and the inside of a team space are both this page.

import { useMemo } from 'react';
import { folderCollabNote, permFace, type FileRowActions } from '@harbex/ui';
import { hasPerm, PERM } from '@harbex/shared';
import type { Node } from '@harbex/core';
import { useNodeActions } from '../../../app/files/useNodeActions';
import { useCurrentFolder, useSignedIn } from '../../../app/frame/FrameContext';
import { useFrameDialogs, useSpaceBrowsing } from '../../frame/PcFrameContext';
import { useListProps } from '../../frame/useListProps';
import { FolderView } from '../../views/FileViews';

export function FolderPage() {
  const files = useCurrentFolder();
  const { me } = useSignedIn();
  const { space } = useSpaceBrowsing();
  const dialogs = useFrameDialogs();
  const nodeActions = useNodeActions();
  const shared = useListProps();
  const inSpace = !!space;
  const levels = me.classification_levels ?? [];
  const clearance = me.clearance ?? 0;
  const known = files.folderPerm >= 0;
  const writable = known && hasPerm(files.folderPerm, PERM.EDIT);
  const short = permFace(files.folderPerm).short;

  const actions = useMemo<FileRowActions<Node>>(
    () => ({
      ...shared.actions,
      onTrash: nodeActions.trash,
      onCopy: (n) => void nodeActions.copy(n),
      onCommitRename: nodeActions.commitRename,
      onControl: dialogs.control,
    }),
    [shared.actions, nodeActions, dialogs.control],
  );

  return (
    <FolderView
      {...shared.list}
      actions={actions}
      nodes={files.nodes}
      loading={files.loading}
      error={files.error}
      onRetry={() => void files.refresh()}
      sort={files.sort}
      order={files.order}
      onSort={(s) => (s === files.sort ? files.toggleOrder() : files.setSort(s))}
      onReachEnd={files.hasMore ? () => void files.loadMore() : undefined}
      classEnabled={levels.length > 0 && clearance > 0}
      showComments={inSpace}
      quietInheritedCollab={!!folderCollabNote(files.folderCollab, files.folderPerm, me.name)}
      emptyText={
        known && !writable
          ? inSpace
            ? '空间里还没有文件。默认只读，上传请联系租户管理员开通权限。'
            : `当前协作权限是「${short}」，不能在这里上传或新建。`
          : undefined
      }
    />
  );
}
