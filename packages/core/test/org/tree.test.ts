import { describe, expect, it } from 'vitest';
import { UNASSIGNED_DEPT_ID, UNASSIGNED_DEPT_NAME, buildOrgTree, filterTree, type OrgTreeNode } from '../../src/org/tree';
import { personMeta, personQueryReady } from '../../src/org/person';
import type { OrgDepartment, OrgMember } from '../../src/types';

const dept = (ext_id: string, name: string, parent_ext_id: string | null = null): OrgDepartment => ({ ext_id, name, parent_ext_id });
const member = (id: string, name: string, dept_ext_id?: string): OrgMember => ({ id, name, dept_ext_id });

// name (count): members [children]
function outline(nodes: OrgTreeNode[]): unknown[] {
  return nodes.map((n) => [`${n.name} (${n.memberCount})`, n.members.map((m) => m.name), outline(n.children)]);
}

const DEPARTMENTS = [
  dept('hq', '总部'),
  dept('rnd', '研发部', 'hq'),
  dept('fe', '前端组', 'rnd'),
  dept('be', '后端组', 'rnd'),
  dept('mkt', '市场部', ''),
];
const MEMBERS = [
  member('1', '李雷', 'fe'),
  member('2', '王强', 'be'),
  member('1', '李雷', 'be'),
  member('2', '王强', 'be'),
  member('3', '韩梅梅', 'mkt'),
  member('4', '孙丽', 'ops'),
  member('4', '孙丽', 'gone'),
  member('5', 'Zoe Chen'),
];

describe('buildOrgTree', () => {
  it('nests departments in list order, lists a member once per department and counts each person once', () => {
    expect(outline(buildOrgTree(DEPARTMENTS, MEMBERS))).toEqual([
      [
        '总部 (2)',
        [],
        [
          [
            '研发部 (2)',
            [],
            [
              ['前端组 (1)', ['李雷'], []],
              ['后端组 (2)', ['王强', '李雷'], []],
            ],
          ],
        ],
      ],
      ['市场部 (1)', ['韩梅梅'], []],
      [`${UNASSIGNED_DEPT_NAME} (2)`, ['孙丽', 'Zoe Chen'], []],
    ]);
    expect(buildOrgTree(DEPARTMENTS, MEMBERS).at(-1)?.extId).toBe(UNASSIGNED_DEPT_ID);
  });

  it('adds no unassigned department when every member has a listed one', () => {
    expect(buildOrgTree([dept('a', '甲')], [member('1', '一', 'a')]).map((n) => n.name)).toEqual(['甲']);
    expect(buildOrgTree([], [])).toEqual([]);
  });

  it('makes a root of a department with an unlisted parent, and keeps the first of a repeated id', () => {
    const tree = buildOrgTree([dept('a', '甲', 'missing'), dept('a', '甲二'), dept('b', '乙', 'a')], [member('1', '一', 'b')]);
    expect(outline(tree)).toEqual([['甲 (1)', [], [['乙 (1)', ['一'], []]]]]);
  });

  it('cuts loose a department that is its own parent or sits in a parent cycle, and still counts', () => {
    const departments = [dept('self', '自环', 'self'), dept('a', '甲', 'b'), dept('b', '乙', 'c'), dept('c', '丙', 'a'), dept('d', '丁', 'a')];
    const members = [member('1', '一', 'self'), member('2', '二', 'd'), member('3', '三', 'b'), member('2', '二', 'c')];
    expect(outline(buildOrgTree(departments, members))).toEqual([
      ['自环 (1)', ['一'], []],
      ['甲 (1)', [], [['丁 (1)', ['二'], []]]],
      ['乙 (1)', ['三'], []],
      ['丙 (1)', ['二'], []],
    ]);
  });

  it('builds a deep chain without recursion limits', () => {
    const depth = 20000;
    const departments = Array.from({ length: depth }, (_, i) => dept(`d${i}`, `部门${i}`, i ? `d${i - 1}` : null));
    const tree = buildOrgTree(departments, [member('1', '底层', `d${depth - 1}`)]);
    expect(tree[0].memberCount).toBe(1);
  });
});

describe('filterTree', () => {
  const tree = buildOrgTree(DEPARTMENTS, MEMBERS);

  it('gives the whole tree for an empty or blank query', () => {
    expect(filterTree(tree, '')).toEqual(tree);
    expect(filterTree(tree, '   ')).toEqual(tree);
  });

  it('shows a matching department with all its members and every ancestor, counts unchanged', () => {
    expect(outline(filterTree(tree, ' 后端 '))).toEqual([['总部 (2)', [], [['研发部 (2)', [], [['后端组 (2)', ['王强', '李雷'], []]]]]]]);
  });

  it('keeps only the matching members of departments that do not match, in any letter case', () => {
    expect(outline(filterTree(tree, '李雷'))).toEqual([
      [
        '总部 (2)',
        [],
        [
          [
            '研发部 (2)',
            [],
            [
              ['前端组 (1)', ['李雷'], []],
              ['后端组 (2)', ['李雷'], []],
            ],
          ],
        ],
      ],
    ]);
    expect(outline(filterTree(tree, 'zoe'))).toEqual([[`${UNASSIGNED_DEPT_NAME} (2)`, ['Zoe Chen'], []]]);
  });

  it('drops everything for a query that matches nothing, and leaves the tree it was given alone', () => {
    const before = JSON.stringify(tree);
    expect(filterTree(tree, '不存在')).toEqual([]);
    filterTree(tree, '李');
    expect(JSON.stringify(tree)).toBe(before);
  });
});

describe('person search helpers', () => {
  it.each([
    ['', false],
    ['  ', false],
    ['李', false],
    ['李雷', true],
    [' 😀😀 ', true],
    ['😀', false],
    ['@', true],
    ['a@b', true],
  ])('personQueryReady(%j) is %s', (query, ready) => {
    expect(personQueryReady(query)).toBe(ready);
  });

  it.each([
    [{ department: ' 研发部 ', email: 'l***@harbex.test' }, '研发部 · l***@harbex.test'],
    [{ department: null, email: ' l***@harbex.test ' }, 'l***@harbex.test'],
    [{ department: '研发部' }, '研发部'],
    [{ department: '  ', email: '' }, '成员'],
    [{}, '成员'],
  ])('personMeta(%j) is %s', (user, meta) => {
    expect(personMeta(user)).toBe(meta);
  });
});
