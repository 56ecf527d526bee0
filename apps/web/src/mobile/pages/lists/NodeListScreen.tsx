// One flat list of nodes on its own screen (最近, 收藏, 协作, one tag): loaded when it opens and
// whenever the frame's lists go stale, with the rows' touch actions and the node sheet.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import { useNodeList } from '../../../app/files/useNodeList';
import { useMobile } from '../../frame/MobileContext';
import { EmptyState, FailState, Page, SkeletonList } from '../../ui';
import { NodeRows } from './NodeRows';
import { useListActions, type ListRows } from './useListActions';
import { useRowPicking } from './useRowPicking';

export interface NodeListScreenProps {
  title: string;
  onBack: () => void;
  loader: () => Promise<readonly Node[]>;
  /** What else, besides the lists' freshness, makes the loader give other rows (a tag's name). */
  loaderKey?: string;
  /** The sheet offers the containing folder. */
  locate?: boolean;
  dropOnUnstar?: boolean;
  hideMarks?: boolean;
}

export function NodeListScreen({ title, onBack, loader, loaderKey = '', locate = false, dropOnUnstar = false, hideMarks = false }: NodeListScreenProps) {
  const { listsEpoch } = useMobile();
  const list = useNodeList(loader, [listsEpoch, loaderKey]);
  const picking = useRowPicking(list.nodes);
  const rows = useMemo<ListRows>(() => ({ replace: list.replaceNode, remove: list.removeNodes, reload: list.reload }), [list.replaceNode, list.removeNodes, list.reload]);
  const actions = useListActions({ rows, kind: 'list', dropOnUnstar, locate });

  let body;
  if (list.error) body = <FailState text={list.error} onRetry={() => void list.reload()} />;
  else if (list.nodes.length === 0 && list.loading) body = <SkeletonList />;
  else if (list.nodes.length === 0) body = <EmptyState text={title === '最近' ? '没有最近使用' : '没有内容'} />;
  else body = <NodeRows nodes={list.nodes} picking={picking} actions={actions} hideMarks={hideMarks} />;

  return (
    <Page title={picking.selecting ? `已选 ${picking.picked.length}` : title} onBack={picking.selecting ? picking.leave : onBack} className="m-list-screen">
      {body}
    </Page>
  );
}
