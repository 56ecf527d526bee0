// The organisation tree laid out as the rows the picker draws: a department row, then (when the
// department is open) its members and its sub-departments.

import { UNASSIGNED_DEPT_ID, type OrgTreeMember, type OrgTreeNode } from '@harbex/core';

export type TreeRow =
  | { kind: 'dept'; key: string; node: OrgTreeNode; depth: number; open: boolean }
  | { kind: 'member'; key: string; member: OrgTreeMember; depth: number };

/** Depth 0 starts open, deeper departments closed; `toggled` flips that default; `allOpen` while searching. */
export function treeRows(roots: readonly OrgTreeNode[], toggled: ReadonlySet<string>, allOpen: boolean): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (node: OrgTreeNode, depth: number, path: string) => {
    const key = `${path}/${node.extId}`;
    const open = allOpen || (depth === 0) !== toggled.has(node.extId);
    rows.push({ kind: 'dept', key, node, depth, open });
    if (!open) return;
    for (const member of node.members) rows.push({ kind: 'member', key: `${key}#${member.id}`, member, depth: depth + 1 });
    for (const child of node.children) walk(child, depth + 1, key);
  };
  for (const root of roots) walk(root, 0, '');
  return rows;
}

export const isPseudoDept = (node: OrgTreeNode) => node.extId === UNASSIGNED_DEPT_ID;

/** The set of departments whose open state differs from the default, with `id` flipped. */
export function flipOpen(toggled: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(toggled);
  if (!next.delete(id)) next.add(id);
  return next;
}
