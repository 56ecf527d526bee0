// The touch state of a list of rows: which row shows its swipe buttons, which node's action sheet
// is open, and the long-press selection with its checked ids. Ids that left the list (deleted,
// unstarred) stop counting as checked.

import { useCallback, useEffect, useMemo, useState } from 'react';
import type { EntityId, Node } from '@harbex/core';

export interface RowPicking {
  selecting: boolean;
  checked: ReadonlySet<EntityId>;
  /** The checked nodes that are still listed, in list order. */
  picked: Node[];
  openId: EntityId | null;
  setOpenId: (id: EntityId | null) => void;
  sheetNode: Node | null;
  openSheet: (node: Node) => void;
  closeSheet: () => void;
  /** Long press: selection with this node checked, and its sheet at once. */
  begin: (node: Node) => void;
  toggle: (node: Node) => void;
  /** Checks every row, or clears the checks when all are checked. */
  toggleAll: () => void;
  allOn: boolean;
  leave: () => void;
  /** Drops selection, the open row and the sheet (another section, another list). */
  reset: () => void;
}

const NONE: ReadonlySet<EntityId> = new Set();

export function useRowPicking(nodes: readonly Node[]): RowPicking {
  const [selecting, setSelecting] = useState(false);
  const [checked, setChecked] = useState<ReadonlySet<EntityId>>(NONE);
  const [openId, setOpenId] = useState<EntityId | null>(null);
  const [sheetNode, setSheetNode] = useState<Node | null>(null);

  const picked = useMemo(() => nodes.filter((n) => checked.has(n.id)), [nodes, checked]);
  const allOn = nodes.length > 0 && picked.length === nodes.length;

  const begin = useCallback((node: Node) => {
    setOpenId(null);
    setSelecting(true);
    setChecked(new Set([node.id]));
    setSheetNode(node);
  }, []);
  const toggle = useCallback(
    (node: Node) =>
      setChecked((prev) => {
        const next = new Set(prev);
        if (!next.delete(node.id)) next.add(node.id);
        return next;
      }),
    [],
  );
  const toggleAll = useCallback(() => setChecked(allOn ? NONE : new Set(nodes.map((n) => n.id))), [allOn, nodes]);
  const leave = useCallback(() => {
    setSelecting(false);
    setChecked(NONE);
  }, []);
  const reset = useCallback(() => {
    leave();
    setOpenId(null);
    setSheetNode(null);
  }, [leave]);
  const closeSheet = useCallback(() => setSheetNode(null), []);

  // The last row, or every checked one, went (unstarred, deleted): nothing is left selected. A
  // user who unchecks each row by hand stays in selection.
  const stranded = nodes.length === 0 || (checked.size > 0 && picked.length === 0);
  useEffect(() => {
    if (stranded) leave();
  }, [stranded, leave]);

  return { selecting, checked, picked, openId, setOpenId, sheetNode, openSheet: setSheetNode, closeSheet, begin, toggle, toggleAll, allOn, leave, reset };
}
