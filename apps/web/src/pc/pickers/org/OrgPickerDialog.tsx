// Choosing people and departments from the organisation tree, in the manner of the administration
// console: ticking a department means it with every department below it, ticking a person that
// person alone. What the tree does not hold is found through the service's search.

import { useEffect, useMemo, useState } from 'react';
import { buildOrgTree, filterTree, messageOf, personMeta, userApi, type OrgTreeData, type OrgTreeNode, type ShareTarget, type UserBrief } from '@harbex/core';
import { Modal, useLatest, type ToastKind } from '@harbex/ui';
import { tickName, ticksFrom, targetsOf, toggleTick, type TickKind, type Ticks } from './pickerTicks';
import { isPseudoDept, treeRows, type TreeRow } from './treeRows';
import { WindowedRows } from './WindowedRows';
import './org.css';

export const ORG_SEARCH_DELAY_MS = 300;

export interface OrgPickerApi {
  orgTree: () => Promise<OrgTreeData>;
  search: (q: string, limit: number) => Promise<{ list?: UserBrief[] }>;
}

const DEFAULT_API: OrgPickerApi = { orgTree: () => userApi.orgTree(), search: (q, limit) => userApi.search(q, limit) };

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

function namesOfTree(roots: readonly OrgTreeNode[]): Record<string, string> {
  const names: Record<string, string> = {};
  const walk = (node: OrgTreeNode) => {
    if (!isPseudoDept(node)) names[`d:${node.extId}`] = node.name;
    for (const m of node.members) names[`u:${m.id}`] = m.name;
    node.children.forEach(walk);
  };
  roots.forEach(walk);
  return names;
}

/** Replies to a query that was replaced are dropped; failures of the newest query are reported. */
function useOrgSearch(query: string, api: OrgPickerApi, onToast: OrgPickerDialogProps['onToast']): UserBrief[] {
  const [hits, setHits] = useState<UserBrief[]>([]);
  const latest = useLatest({ api, onToast });
  const q = query.trim();
  useEffect(() => {
    if (!q) {
      setHits([]);
      return undefined;
    }
    let live = true;
    const timer = setTimeout(() => {
      latest.current.api.search(q, 20).then(
        (reply) => live && setHits(reply?.list ?? []),
        (error: unknown) => {
          if (!live) return;
          setHits([]);
          latest.current.onToast(messageOf(error), 'err');
        },
      );
    }, ORG_SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [q, latest]);
  return hits;
}

export function OrgPickerDialog({ people, depts = [], peopleOnly = false, title = '选择成员', onClose, onConfirm, onToast, api = DEFAULT_API }: OrgPickerDialogProps) {
  const [query, setQuery] = useState('');
  const [loading, setLoading] = useState(true);
  const [roots, setRoots] = useState<OrgTreeNode[]>([]);
  const [ticks, setTicks] = useState<Ticks>(() => ticksFrom(people, peopleOnly ? [] : depts));
  const [toggled, setToggled] = useState<ReadonlySet<string>>(() => new Set());
  const latest = useLatest({ api, onToast });
  const hits = useOrgSearch(query, api, onToast);

  useEffect(() => {
    let live = true;
    latest.current.api
      .orgTree()
      .then(
        (data) => {
          if (!live) return;
          const tree = buildOrgTree(data?.departments ?? [], data?.members ?? []);
          setRoots(tree);
          // Names passed in stay where the tree has none.
          setTicks((t) => ({ ...t, names: { ...namesOfTree(tree), ...t.names } }));
        },
        (error: unknown) => live && latest.current.onToast(messageOf(error), 'err'),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [latest]);

  const q = query.trim();
  const filtered = useMemo(() => filterTree(roots, q), [roots, q]);
  const rows = useMemo(() => treeRows(filtered, toggled, q !== ''), [filtered, toggled, q]);
  const tick = (kind: TickKind, id: string, name: string, on: boolean) => setTicks((t) => toggleTick(t, kind, id, name, on));
  const toggle = (id: string) =>
    setToggled((s) => {
      const next = new Set(s);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const renderRow = (row: TreeRow) => {
    if (row.kind === 'member') {
      const on = ticks.people.includes(row.member.id);
      return (
        <label className="org-row org-member" role="treeitem" aria-selected={on} style={{ paddingLeft: 26 + 14 * row.depth }}>
          <input type="checkbox" checked={on} onChange={(e) => tick('user', row.member.id, row.member.name, e.target.checked)} />
          <span className="org-name">{row.member.name}</span>
          <span className="org-meta">个人</span>
        </label>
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
          <label key={hit.id} className="org-row org-member" role="listitem">
            <input type="checkbox" checked={ticks.people.includes(hit.id)} onChange={(e) => tick('user', hit.id, hit.name, e.target.checked)} />
            <span className="org-name">{hit.name}</span>
            <span className="org-meta">{personMeta(hit)}</span>
          </label>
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
        <div className="org-chips" aria-label="已选">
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
