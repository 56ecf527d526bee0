// Choosing people (and, unless restricted to people, departments) from the organisation tree on
// a phone: a full-screen page that takes the place of the screen that opened it until it is
// confirmed or left. What the tree does not hold is found through the service's search.

import { useMemo, useState } from 'react';
import { filterTree, personMeta, type ShareTarget } from '@harbex/core';
import { tickName, ticksFrom, targetsOf, toggleTick, withTreeNames, type TickKind, type Ticks } from '../../../app/org/pickerTicks';
import { flipOpen, isPseudoDept, treeRows, type TreeRow } from '../../../app/org/treeRows';
import { namesOfTree, ORG_PICKER_API, useOrgSearch, useOrgTree, type OrgPickerApi } from '../../../app/org/useOrgDirectory';
import { useMobile } from '../../frame/MobileContext';
import { Page } from '../../ui';
import { ChosenFooter, ConfirmButton, PickNote, SearchField, Tick, TickRow, type Chip } from './pickerParts';
import './people.css';

export interface OrgPickerScreenProps {
  people: readonly ShareTarget[];
  depts?: readonly ShareTarget[];
  peopleOnly?: boolean;
  title?: string;
  onBack: () => void;
  onConfirm: (picked: { people: ShareTarget[]; depts: ShareTarget[] }) => void;
  api?: OrgPickerApi;
}

const LEVEL_INDENT = 16;
const MEMBER_EXTRA = 20;
const EDGE = 16;

export function OrgPickerScreen({ people, depts = [], peopleOnly = false, title, onBack, onConfirm, api = ORG_PICKER_API }: OrgPickerScreenProps) {
  const { toast } = useMobile();
  const [query, setQuery] = useState('');
  const [ticks, setTicks] = useState<Ticks>(() => ticksFrom(people, peopleOnly ? [] : depts));
  const [toggled, setToggled] = useState<ReadonlySet<string>>(() => new Set());
  // Names passed in stay where the tree has none.
  const tree = useOrgTree(api, toast, (roots) => setTicks((t) => withTreeNames(t, namesOfTree(roots))));
  const hits = useOrgSearch(query, api, toast);

  const q = query.trim();
  const filtered = useMemo(() => filterTree(tree.roots, q), [tree.roots, q]);
  const rows = useMemo(() => treeRows(filtered, toggled, q !== ''), [filtered, toggled, q]);
  const tick = (kind: TickKind, id: string, name: string, on: boolean) => setTicks((t) => toggleTick(t, kind, id, name, on));
  const toggleOpen = (id: string) => setToggled((s) => flipOpen(s, id));
  const hasPerson = (id: string) => ticks.people.includes(id);

  const renderRow = (row: TreeRow) => {
    if (row.kind === 'member') {
      const { member } = row;
      const on = hasPerson(member.id);
      return (
        <TickRow
          key={row.key}
          name={member.name}
          meta="个人"
          role="treeitem"
          caretSpace
          on={on}
          indent={EDGE + LEVEL_INDENT * (row.depth - 1) + MEMBER_EXTRA}
          onToggle={() => tick('user', member.id, member.name, !on)}
        />
      );
    }
    const { node } = row;
    const openable = node.children.length > 0 || node.members.length > 0;
    const tickable = !peopleOnly && !isPseudoDept(node);
    const on = ticks.depts.includes(node.extId);
    const choose = () => tick('dept', node.extId, node.name, !on);
    return (
      <div key={row.key} role="treeitem" aria-expanded={openable ? row.open : undefined} className={on ? 'm-pick-row m-dept on' : 'm-pick-row m-dept'} style={{ paddingLeft: EDGE + LEVEL_INDENT * row.depth }}>
        {openable ? (
          <button type="button" className="m-caret" aria-label={row.open ? '收起' : '展开'} disabled={q !== ''} onClick={() => toggleOpen(node.extId)}>
            {row.open ? '▾' : '▸'}
          </button>
        ) : (
          <span className="m-caret" aria-hidden="true" />
        )}
        <button type="button" className="m-pick-main" onClick={tickable ? choose : () => openable && q === '' && toggleOpen(node.extId)}>
          <span className="m-pick-name">{node.name}</span>
          <span className="m-pick-meta">{node.memberCount} 人</span>
        </button>
        {tickable && <Tick on={on} label={on ? '取消部门' : '选择部门'} onToggle={choose} />}
      </div>
    );
  };

  let body;
  if (tree.loading) body = <PickNote>正在加载组织架构</PickNote>;
  else if (q && filtered.length === 0)
    body = hits.length ? (
      <div role="list" aria-label="搜索结果">
        {hits.map((hit) => (
          <TickRow key={hit.id} name={hit.name} meta={personMeta(hit)} on={hasPerson(hit.id)} onToggle={() => tick('user', hit.id, hit.name, !hasPerson(hit.id))} />
        ))}
      </div>
    ) : (
      <PickNote>{peopleOnly ? `没有匹配「${q}」的成员` : `没有匹配「${q}」的部门或成员`}</PickNote>
    );
  else if (tree.roots.length === 0) body = <PickNote>还没有同步到组织，可以按姓名或邮箱搜索成员</PickNote>;
  else
    body = (
      <div role="tree" aria-label="组织架构">
        {rows.map(renderRow)}
      </div>
    );

  const chosenDepts = peopleOnly ? [] : ticks.depts;
  const chips: Chip[] = [
    ...chosenDepts.map((id) => ({ key: `d:${id}`, label: tickName(ticks, 'dept', id), onRemove: () => tick('dept', id, '', false) })),
    ...ticks.people.map((id) => ({ key: `u:${id}`, label: tickName(ticks, 'user', id), onRemove: () => tick('user', id, '', false) })),
  ];
  const summary = `已选 ${ticks.people.length} 人${chosenDepts.length > 0 ? `、${chosenDepts.length} 个部门` : ''}`;

  return (
    <Page
      title={title ?? (peopleOnly ? '选择要@的成员' : '选择成员')}
      onBack={onBack}
      exit={false}
      fill
      className="m-picker"
      extra={<ConfirmButton onConfirm={() => onConfirm(targetsOf(ticks, peopleOnly))} />}
    >
      <SearchField value={query} placeholder={peopleOnly ? '搜索姓名或邮箱' : '搜索部门、姓名或邮箱'} onChange={setQuery} />
      <div className="m-pick-body">{body}</div>
      <ChosenFooter chips={chips} summary={summary} />
    </Page>
  );
}
