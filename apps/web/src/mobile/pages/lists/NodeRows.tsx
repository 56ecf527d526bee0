// The rows of a flat node list with their touch behaviour: tap opens, long press selects and
// opens the node's sheet, the swipe buttons share or open the sheet, and while selecting a
// bottom bar deletes the checked nodes or opens the sheet of the only one.

import { useMemo } from 'react';
import type { Node } from '@harbex/core';
import { useMobile } from '../../frame/MobileContext';
import { ActionList, canManage, FileRow, tagColorMap, type SwipeAction } from '../../ui';
import type { ListActions } from './useListActions';
import type { RowPicking } from './useRowPicking';
import './lists.css';

export interface NodeRowsProps {
  nodes: readonly Node[];
  picking: RowPicking;
  actions: ListActions;
  hideMarks?: boolean;
  /** The sheet's title is the node's name (the home pane); the full lists have none. */
  titledSheet?: boolean;
}

export function NodeRows({ nodes, picking, actions, hideMarks = false, titledSheet = false }: NodeRowsProps) {
  const { prefs, tags } = useMobile();
  const colors = useMemo(() => tagColorMap(tags), [tags]);
  const density = prefs.density === 'compact' ? 'compact' : 'comfortable';
  const { picked, selecting } = picking;

  const swipe = (node: Node): SwipeAction[] => {
    const list: SwipeAction[] = [];
    if (canManage(node)) list.push({ key: 'share', label: '分享', onSelect: () => actions.share(node) });
    list.push({ key: 'more', label: '更多', onSelect: () => picking.openSheet(node) });
    return list;
  };

  const trashable = actions.canTrashAll(picked);
  const barShown = selecting && (trashable || picked.length === 1);
  const removePicked = async () => {
    if (await actions.trash(picked)) picking.leave();
  };

  return (
    <>
      <div className={barShown ? 'm-rows with-bar' : 'm-rows'}>
        {nodes.map((node) => (
          <FileRow
            key={node.id}
            node={node}
            density={density}
            colors={colors}
            hideMarks={hideMarks}
            selecting={selecting}
            checked={picking.checked.has(node.id)}
            open={picking.openId === node.id}
            onOpenChange={(open, n) => picking.setOpenId(open ? n.id : null)}
            onPress={actions.open}
            onLongPress={picking.begin}
            onCheck={picking.toggle}
            actions={selecting ? undefined : swipe(node)}
          />
        ))}
      </div>
      {barShown && (
        <div className="m-select-bar" role="toolbar" aria-label="批量操作">
          {trashable && (
            <button type="button" className="m-select-btn danger" onClick={() => void removePicked()}>
              删除
            </button>
          )}
          {picked.length === 1 && (
            <button type="button" className="m-select-btn" onClick={() => picking.openSheet(picked[0])}>
              更多
            </button>
          )}
        </div>
      )}
      {picking.sheetNode && (
        <ActionList
          title={titledSheet ? picking.sheetNode.name : undefined}
          items={actions.items(picking.sheetNode)}
          onClose={picking.closeSheet}
        />
      )}
    </>
  );
}
