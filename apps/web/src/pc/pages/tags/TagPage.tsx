// The tag page of the frame: the items of the tag chosen in the sidebar.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import type { FileRowActions } from '@harbex/ui';
import { useNodeActions } from '../../../app/files/useNodeActions';
import { useListProps } from '../../frame/useListProps';
import { useRowDialogs } from '../../tags/RowDialogs';
import { TagView } from './TagView';
import '../../tags/tags.css';

export function TagPage() {
  const { activeTag } = useRowDialogs();
  const shared = useListProps();
  const nodeActions = useNodeActions();
  const actions = useMemo<FileRowActions<Node>>(() => ({ ...shared.actions, onLocate: (n) => void nodeActions.locate(n) }), [shared.actions, nodeActions]);
  if (!activeTag) return <div className="tg-empty">在侧栏「我的标签」里选一个标签</div>;
  return <TagView {...shared.list} tag={activeTag} actions={actions} />;
}
