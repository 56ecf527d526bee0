// The ticked people and departments of a picker, kept in ticking order, and the names shown for
// them: the targets passed in first, then the tree, then every tick, each later one winning (a
// target handed in may carry a name the organisation has since changed).

import type { ShareTarget } from '@harbex/core';

export type TickKind = 'user' | 'dept';

export interface Ticks {
  people: string[];
  depts: string[];
  names: Record<string, string>;
}

export const nameKey = (kind: TickKind, id: string) => `${kind === 'dept' ? 'd' : 'u'}:${id}`;

export function ticksFrom(people: readonly ShareTarget[], depts: readonly ShareTarget[]): Ticks {
  const names: Record<string, string> = {};
  const ids = (list: readonly ShareTarget[], kind: TickKind) => {
    const out: string[] = [];
    for (const t of list) {
      const id = (kind === 'dept' ? t.dept_ext_id : t.user_id) ?? '';
      if (!id || out.includes(id)) continue;
      out.push(id);
      if (t.name) names[nameKey(kind, id)] = t.name;
    }
    return out;
  };
  return { people: ids(people, 'user'), depts: ids(depts, 'dept'), names };
}

/** The tree's names over those known so far. */
export function withTreeNames(ticks: Ticks, treeNames: Readonly<Record<string, string>>): Ticks {
  return { ...ticks, names: { ...ticks.names, ...treeNames } };
}

export function toggleTick(ticks: Ticks, kind: TickKind, id: string, name: string, on: boolean): Ticks {
  const listKey = kind === 'dept' ? 'depts' : 'people';
  const list = ticks[listKey];
  const next = on ? (list.includes(id) ? list : [...list, id]) : list.filter((x) => x !== id);
  const names = on && name ? { ...ticks.names, [nameKey(kind, id)]: name } : ticks.names;
  return { ...ticks, [listKey]: next, names };
}

export function tickName(ticks: Ticks, kind: TickKind, id: string): string {
  return ticks.names[nameKey(kind, id)] || id;
}

export function targetsOf(ticks: Ticks, peopleOnly: boolean): { people: ShareTarget[]; depts: ShareTarget[] } {
  return {
    people: ticks.people.map((id) => ({ kind: 'user', user_id: id, name: tickName(ticks, 'user', id) })),
    depts: peopleOnly ? [] : ticks.depts.map((id) => ({ kind: 'dept', dept_ext_id: id, name: tickName(ticks, 'dept', id) })),
  };
}
