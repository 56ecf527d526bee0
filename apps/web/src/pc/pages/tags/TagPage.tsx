// The tag page of the frame: the items of the tag chosen in the sidebar, or the collaboration list.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import type { FileRowActions } from '@harbex/ui';
import { collabNodes } from '../../../app/collaborators/useHasCollab';
import { useNodeActions } from '../../../app/files/useNodeActions';
import { useCurrentFolder, useNavigator } from '../../../app/frame/FrameContext';
import { useListProps } from '../../frame/useListProps';
import { useRowDialogs } from '../../tags/RowDialogs';
import { useFlatListActions } from '../../views/FlatList';
import { TagView } from './TagView';
import '../../tags/tags.css';

export function TagPage() {
  const { activeTag, collabNav } = useRowDialogs();
  const shared = useListProps();
  const nodeActions = useNodeActions();
  const folder = useCurrentFolder();
  const navigator = useNavigator();
  const actions = useFlatListActions();
  // A colleague's folder lies outside the user's own tree: it is opened as the root of the file
  // view, the way a space is, since the path above it is not the user's to walk.
  const collabActions = useMemo<FileRowActions<Node>>(
    () => ({
      ...actions,
      onOpen: (n) => {
        if (n.node_type !== 1) return nodeActions.open(n);
        folder.enterRoot(n.id, n.name);
        navigator.clearSelection();
        navigator.showFiles();
      },
    }),
    [actions, nodeActions, folder, navigator],
  );
  if (collabNav) return <TagView {...shared.list} tag="" title="协作" loader={collabNodes} actions={collabActions} />;
  if (!activeTag) return <div className="tg-empty">在侧栏「我的标签」里选一个标签</div>;
  return <TagView {...shared.list} tag={activeTag} actions={actions} />;
}
