// The organisation tree the pickers show, built on the page from the service's flat lists of
// departments and members, and the filter the picker's search field applies to it.
//
// The directory comes from another system and is taken as it is: a department whose parent is
// missing, is itself, or sits in a parent cycle becomes a root, so that every department is shown
// once and no walk over the tree can loop.

import type { EntityId, OrgDepartment, OrgMember } from '../types';

export interface OrgTreeMember {
  id: EntityId;
  name: string;
}

export interface OrgTreeNode {
  extId: string;
  name: string;
  /** Distinct members of the department and all departments below it. */
  memberCount: number;
  children: OrgTreeNode[];
  members: OrgTreeMember[];
}

/** Members whose department is not listed gather here; it can be opened, never ticked. */
export const UNASSIGNED_DEPT_ID = '__none__';
export const UNASSIGNED_DEPT_NAME = '未分配部门';

function parentOf(dept: OrgDepartment): string {
  return (dept.parent_ext_id ?? '').trim() === '' ? '' : (dept.parent_ext_id as string);
}

/** Departments whose parent chain never reaches a root: each one is cut loose as a root. */
function departmentsInCycles(parents: Map<string, string>): Set<string> {
  const inCycle = new Set<string>();
  const settled = new Set<string>();
  for (const start of parents.keys()) {
    const path: string[] = [];
    const onPath = new Set<string>();
    let at = start;
    while (at !== '' && parents.has(at) && !settled.has(at) && !onPath.has(at)) {
      path.push(at);
      onPath.add(at);
      at = parents.get(at) as string;
    }
    if (onPath.has(at)) for (let i = path.indexOf(at); i < path.length; i++) inCycle.add(path[i]);
    for (const id of path) settled.add(id);
  }
  return inCycle;
}

export function buildOrgTree(departments: readonly OrgDepartment[], members: readonly OrgMember[]): OrgTreeNode[] {
  const nodes = new Map<string, OrgTreeNode>();
  const parents = new Map<string, string>();
  const order: string[] = [];
  for (const dept of departments) {
    // An id listed twice keeps its first entry: the tree shows each department once.
    if (!dept.ext_id || nodes.has(dept.ext_id)) continue;
    nodes.set(dept.ext_id, { extId: dept.ext_id, name: dept.name, memberCount: 0, children: [], members: [] });
    parents.set(dept.ext_id, parentOf(dept));
    order.push(dept.ext_id);
  }
  const cut = departmentsInCycles(parents);
  const roots: OrgTreeNode[] = [];
  for (const id of order) {
    const parent = parents.get(id) as string;
    const node = nodes.get(id) as OrgTreeNode;
    if (parent === '' || !nodes.has(parent) || cut.has(id)) {
      roots.push(node);
      parents.set(id, '');
    } else {
      (nodes.get(parent) as OrgTreeNode).children.push(node);
    }
  }

  const unassigned: OrgTreeMember[] = [];
  const unassignedIds = new Set<EntityId>();
  const listedIn = new Map<string, Set<EntityId>>();
  // Each member counts once in every department that holds it directly or below.
  const countedIn = new Map<EntityId, Set<string>>();
  for (const member of members) {
    const deptId = member.dept_ext_id ?? '';
    const node = deptId ? nodes.get(deptId) : undefined;
    if (!node) {
      if (!unassignedIds.has(member.id)) {
        unassignedIds.add(member.id);
        unassigned.push({ id: member.id, name: member.name });
      }
      continue;
    }
    let listed = listedIn.get(deptId);
    if (!listed) listedIn.set(deptId, (listed = new Set()));
    if (listed.has(member.id)) continue;
    listed.add(member.id);
    node.members.push({ id: member.id, name: member.name });
    let counted = countedIn.get(member.id);
    if (!counted) countedIn.set(member.id, (counted = new Set()));
    for (let at = deptId; at !== '' && !counted.has(at); at = parents.get(at) ?? '') {
      counted.add(at);
      (nodes.get(at) as OrgTreeNode).memberCount += 1;
    }
  }
  if (unassigned.length) {
    roots.push({ extId: UNASSIGNED_DEPT_ID, name: UNASSIGNED_DEPT_NAME, memberCount: unassigned.length, children: [], members: unassigned });
  }
  return roots;
}

function filterNode(node: OrgTreeNode, query: string): OrgTreeNode | null {
  const ownHit = node.name.toLowerCase().includes(query);
  const members = ownHit ? node.members : node.members.filter((m) => m.name.toLowerCase().includes(query));
  const children: OrgTreeNode[] = [];
  for (const child of node.children) {
    const kept = filterNode(child, query);
    if (kept) children.push(kept);
  }
  if (!ownHit && members.length === 0 && children.length === 0) return null;
  // Counts stay those of the whole department.
  return { ...node, members, children };
}

/**
 * The departments and members matching the query (trimmed, any letter case); a department whose
 * name matches keeps all its members. An empty query gives the whole tree.
 */
export function filterTree(nodes: readonly OrgTreeNode[], query: string): OrgTreeNode[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...nodes];
  const out: OrgTreeNode[] = [];
  for (const node of nodes) {
    const kept = filterNode(node, q);
    if (kept) out.push(kept);
  }
  return out;
}
