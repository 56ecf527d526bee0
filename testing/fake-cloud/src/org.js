// The organisations: each tenant's flat list of departments (nested through `parent_ext_id`) and
// the department each member belongs to. A member may name a department that is not listed (the
// directory sync has not brought it yet); such a member belongs to no listed department.

import { fault } from './errors.js';

export function departmentsOf(state, tenantId) {
  return state.departments.filter((dept) => dept.tenant_id === tenantId);
}

export function findDepartment(state, tenantId, extId) {
  return state.departments.find((dept) => dept.tenant_id === tenantId && dept.ext_id === extId) ?? null;
}

// The text shown for a member's department: the listed department's name, else whatever the
// account carries (null before the organisation is synchronised).
export function departmentName(state, user) {
  const dept = user.dept_ext_id ? findDepartment(state, user.tenant_id, user.dept_ext_id) : null;
  return dept?.name ?? user.department ?? null;
}

// Active members of a tenant's organisation.
export function orgMembers(state, tenantId) {
  return [...state.users.values()].filter((user) => user.tenant_id === tenantId && user.has_org && !user.disabled);
}

// A department and every department below it. The walk keeps a visited set, so a parent cycle in
// the directory never loops.
export function departmentSubtree(state, tenantId, extId) {
  const childrenOf = new Map();
  for (const dept of departmentsOf(state, tenantId)) {
    const parent = dept.parent_ext_id ?? '';
    if (!childrenOf.has(parent)) childrenOf.set(parent, []);
    childrenOf.get(parent).push(dept.ext_id);
  }
  const seen = new Set();
  const stack = [extId];
  while (stack.length) {
    const at = stack.pop();
    if (seen.has(at)) continue;
    seen.add(at);
    stack.push(...(childrenOf.get(at) ?? []));
  }
  return seen;
}

export function departmentMembers(state, tenantId, extId) {
  const inside = departmentSubtree(state, tenantId, extId);
  return orgMembers(state, tenantId).filter((user) => user.dept_ext_id && inside.has(user.dept_ext_id));
}

function text(value, key, { optional = false } = {}) {
  if (optional && (value === undefined || value === null || value === '')) return null;
  if (typeof value !== 'string' || value.trim() === '') throw fault(10401, `${key} is required`);
  return value.trim();
}

// Replaces a tenant's department list. Ids must be unique; a parent that is not listed (or a
// cycle) is stored as given, because the directory of a real service can hold both.
export function setDepartments(state, tenantId, raw) {
  if (!Array.isArray(raw)) throw fault(10401, 'departments must be a list');
  const seen = new Set();
  const list = raw.map((item) => {
    const ext_id = text(item?.ext_id, 'ext_id');
    if (seen.has(ext_id)) throw fault(10401, `duplicate department ${ext_id}`);
    seen.add(ext_id);
    return { tenant_id: tenantId, ext_id, name: text(item.name, 'name'), parent_ext_id: text(item.parent_ext_id, 'parent_ext_id', { optional: true }) };
  });
  state.departments = [...state.departments.filter((dept) => dept.tenant_id !== tenantId), ...list];
}

export function departmentView(dept) {
  return { ext_id: dept.ext_id, name: dept.name, parent_ext_id: dept.parent_ext_id };
}
