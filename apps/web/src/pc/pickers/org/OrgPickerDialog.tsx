// Choosing people and departments from the organisation tree, in the manner of the administration
// console: ticking a department means it with every department below it, ticking a person that
// person alone. What the tree does not hold is found through the service's search.

import { useMemo, useState } from 'react';
import { filterTree, personMeta, type ShareTarget } from '@harbex/core';
import { Modal, type ToastKind } from '@harbex/ui';
import { tickName, ticksFrom, targetsOf, toggleTick, withTreeNames, type TickKind, type Ticks } from '../../../app/org/pickerTicks';
import { flipOpen, isPseudoDept, treeRows, type TreeRow } from '../../../app/org/treeRows';
import { namesOfTree, ORG_PICKER_API, useOrgSearch, useOrgTree, type OrgPickerApi } from '../../../app/org/useOrgDirectory';
import { WindowedRows } from './WindowedRows';
import './org.css';

export { ORG_SEARCH_DELAY_MS, type OrgPickerApi } from '../../../app/org/useOrgDirectory';

export interface OrgPickerDialogProps {
  people: readonly ShareTarget[];
  depts?: readonly ShareTarget[];
  peopleOnly?: boolean;
  title?: string;
  onClose: () => void;
  onConfirm: (picked: { people: ShareTarget[]; depts: ShareTarget[] }) => void;
  onToast: (message: string, tone?: ToastKind) => void;
  api?: OrgPickerApi;
}

export function OrgPickerDialog({ people, depts = [], peopleOnly = false, title = '选择成员', onClose, onConfirm, onToast, api = ORG_PICKER_API }: OrgPickerDialogProps) {
  const [query, setQuery] = useState('');
  const [ticks, setTicks] = useState<Ticks>(() => ticksFrom(people, peopleOnly ? [] : depts));
  const [toggled, setToggled] = useState<ReadonlySet<string>>(() => new Set());
  // Names passed in stay where the tree has none.
  const { loading, roots } = useOrgTree(api, onToast, (tree) => setTicks((t) => withTreeNames(t, namesOfTree(tree))));
  const hits = useOrgSearch(query, api, onToast);

  const q = query.trim();
  const filtered = useMemo(() => filterTree(roots, q), [roots, q]);
  const rows = useMemo(() => treeRows(filtered, toggled, q !== ''), [filtered, toggled, q]);
  const tick = (kind: TickKind, id: string, name: string, on: boolean) => setTicks((t) => toggleTick(t, kind, id, name, on));
  const toggle = (id: string) => setToggled((s) => flipOpen(s, id));

  const renderRow = (row: TreeRow) => {
    if (row.kind === 'member') {
      const on = ticks.people.includes(row.member.id);
      return (
        // A tree item is an element of its own; the label inside ticks the person.
        <div className="org-row org-member" role="treeitem" aria-selected={on} style={{ paddingLeft: 26 + 14 * row.depth }}>
          <label className="org-label">
            <input type="checkbox" checked={on} onChange={(e) => tick('user', row.member.id, row.member.name, e.target.checked)} />
            <span className="org-name">{row.member.name}</span>
          </label>
          <span className="org-meta">个人</span>
        </div>
      );
    }
    const { node } = row;
    const openable = node.children.length > 0 || node.members.length > 0;
    const tickable = !peopleOnly && !isPseudoDept(node);
    const on = ticks.depts.includes(node.extId);
    return (
      <div className="org-row org-dept" role="treeitem" aria-expanded={openable ? row.open : undefined} style={{ paddingLeft: 8 + 14 * row.depth }}>
        {openable ? (
          <button type="button" className="org-toggle" aria-label={row.open ? '收起' : '展开'} disabled={q !== ''} onClick={() => toggle(node.extId)}>
            {row.open ? '▾' : '▸'}
          </button>
        ) : (
          <span className="org-toggle" aria-hidden="true" />
        )}
        {tickable ? (
          <label className="org-label">
            <input type="checkbox" checked={on} onChange={(e) => tick('dept', node.extId, node.name, e.target.checked)} />
            <span className="org-name">{node.name}</span>
          </label>
        ) : (
          <span className="org-name">{node.name}</span>
        )}
        <span className="org-meta">{node.memberCount} 人</span>
      </div>
    );
  };

  let pane;
  if (loading) pane = <p className="org-empty">加载组织架构…</p>;
  else if (q && filtered.length === 0)
    pane = hits.length ? (
      <div className="org-hits" role="list" aria-label="搜索结果">
        {hits.map((hit) => (
          <div key={hit.id} className="org-row org-member" role="listitem">
            <label className="org-label">
              <input type="checkbox" checked={ticks.people.includes(hit.id)} onChange={(e) => tick('user', hit.id, hit.name, e.target.checked)} />
              <span className="org-name">{hit.name}</span>
            </label>
            <span className="org-meta">{personMeta(hit)}</span>
          </div>
        ))}
      </div>
    ) : (
      <p className="org-empty">没有匹配「{q}」的部门或成员</p>
    );
  else if (roots.length === 0) pane = <p className="org-empty">还没有同步到组织，可以按姓名或邮箱搜索成员</p>;
  else pane = <WindowedRows className="org-tree" label="组织架构" rows={rows} rowKey={(r) => r.key} renderRow={renderRow} />;

  const deptChips = peopleOnly ? [] : ticks.depts;
  const m = deptChips.length;
  return (
    <Modal
      title={title}
      raised
      wide
      className="org-picker"
      onClose={onClose}
      footer={
        <>
          <span className="org-count">
            已选 {ticks.people.length} 人{!peopleOnly && m > 0 ? `、${m} 个部门` : ''}
          </span>
          <button type="button" className="btn" onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn primary" onClick={() => onConfirm(targetsOf(ticks, peopleOnly))}>
            确定
          </button>
        </>
      }
    >
      <input
        className="input org-search"
        type="search"
        autoFocus
        aria-label={peopleOnly ? '搜索姓名或邮箱' : '搜索部门、姓名或邮箱'}
        placeholder={peopleOnly ? '搜索姓名或邮箱' : '搜索部门、姓名或邮箱'}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="org-pane">{pane}</div>
      {(m > 0 || ticks.people.length > 0) && (
        <div className="org-chips" role="group" aria-label="已选">
          {deptChips.map((id) => (
            <button key={`d:${id}`} type="button" className="org-chip" onClick={() => tick('dept', id, '', false)}>
              部门 · {tickName(ticks, 'dept', id)} ×
            </button>
          ))}
          {ticks.people.map((id) => (
            <button key={`u:${id}`} type="button" className="org-chip" onClick={() => tick('user', id, '', false)}>
              {tickName(ticks, 'user', id)} ×
            </button>
          ))}
        </div>
      )}
    </Modal>
  );
}
