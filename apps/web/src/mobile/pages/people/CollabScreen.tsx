// "协作者" of one node on a phone: who works on it and with which right, people added through the
// picker, a right changed from a sheet, and removal after a confirmation. People added next get
// the right the user picked last on this screen.

import { useMemo, useState } from 'react';
import { newCollaborators, type Collaborator, type Node, type ShareTarget } from '@harbex/core';
import { useCollaborators } from '../../../app/collaborators/useCollaborators';
import { useMobile } from '../../frame/MobileContext';
import { useHeldBack } from '../../frame/useHeldBack';
import type { ScreenOf } from '../../frame/types';
import { EmptyState, FailState, Page, Sheet, SkeletonList } from '../../ui';
import { PeoplePicker } from './PeoplePicker';
import { NEW_COLLAB_PERM, PERM_CHOICES, permButtonLabel, permTone } from './permChoices';
import './people.css';

export const COLLAB_PICKER_TITLE = '选择协作者';
export const SKIPPED_PEOPLE = '已跳过自己和已在名单里的人';
const NOBODY: ShareTarget[] = [];

const nameOf = (row: Collaborator) => row.name || row.user_id;

export function CollabScreen({ screen }: { screen: ScreenOf<'collab'> }) {
  const api = useMobile();
  return <CollabPage node={screen.node} onBack={api.pop} />;
}

export function CollabPage({ node, onBack }: { node: Node; onBack: () => void }) {
  const { me, toast, confirm, refreshFiles } = useMobile();
  const collab = useCollaborators(node.id, toast);
  const [filter, setFilter] = useState('');
  const [newPerm, setNewPerm] = useState(NEW_COLLAB_PERM);
  const [picking, setPicking] = useState(false);
  useHeldBack(picking, () => setPicking(false));
  const [editing, setEditing] = useState<Collaborator | null>(null);
  const { rows } = collab;

  const shown = useMemo(() => {
    const q = filter.trim().toLowerCase();
    return q ? rows.filter((row) => nameOf(row).toLowerCase().includes(q)) : rows;
  }, [rows, filter]);

  const added = async (people: readonly ShareTarget[]) => {
    setPicking(false);
    const persons = people.flatMap((p) => (p.kind === 'user' && p.user_id ? [{ user_id: p.user_id, name: p.name ?? '' }] : []));
    const { fresh, skipped } = newCollaborators(persons, me.id, rows);
    if (fresh.length === 0) {
      if (persons.length > 0) toast(SKIPPED_PEOPLE, 'warn');
      return;
    }
    if (!(await collab.grant(fresh, newPerm))) return;
    refreshFiles();
    // Follows the "added" toast and replaces it: the user learns that not everyone went in.
    if (skipped) toast(SKIPPED_PEOPLE, 'warn');
  };

  const choosePerm = async (row: Collaborator, perm: number) => {
    setEditing(null);
    setNewPerm(perm);
    if (perm === row.perm) return;
    if (await collab.setPerm(row, perm)) refreshFiles();
  };

  const remove = async (row: Collaborator) => {
    const ok = await confirm('移除协作者', `不再与${row.name || '对方'}协作这个文件。`, '移除', true);
    if (ok && (await collab.remove(row))) refreshFiles();
  };

  if (picking) {
    return <PeoplePicker people={NOBODY} peopleOnly title={COLLAB_PICKER_TITLE} onBack={() => setPicking(false)} onConfirm={(chosen) => void added(chosen.people)} />;
  }

  let body;
  if (collab.error && rows.length === 0)
    body = <FailState text={collab.error} onRetry={collab.reload} />;
  else if (collab.loading && rows.length === 0) body = <SkeletonList rows={4} />;
  else if (shown.length === 0) body = <EmptyState text={rows.length === 0 ? '还没有协作者' : '没有匹配的协作者'} />;
  else
    body = (
      <ul className="m-collab-rows" aria-label="协作者名单">
        {shown.map((row) => (
          <li key={row.user_id} className="m-collab-row">
            <span className="m-collab-avatar" aria-hidden="true">
              {row.name ? [...row.name][0] : '?'}
            </span>
            <span className="m-collab-name">{nameOf(row)}</span>
            <button type="button" className={`m-perm ${permTone(row.perm)}`} aria-label={`${nameOf(row)} 的权限`} onClick={() => setEditing(row)}>
              {permButtonLabel(row.perm)}
            </button>
            <button type="button" className="m-collab-remove" onClick={() => void remove(row)}>
              移除
            </button>
          </li>
        ))}
      </ul>
    );

  return (
    <Page title="协作者" onBack={onBack} className="m-collab">
      <div className="m-collab-bar">
        <input type="search" className="m-pick-input" aria-label="搜索协作者" placeholder="搜索协作者" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <button type="button" className="m-btn primary" disabled={collab.busy} onClick={() => setPicking(true)}>
          {me.has_org === false ? '搜索姓名或邮箱' : '从组织选择'}
        </button>
      </div>
      {body}
      {editing && (
        <Sheet title={`${editing.name || '协作者'} 的权限`} onClose={() => setEditing(null)}>
          <div className="m-action-group">
            {PERM_CHOICES.map((choice) => (
              <button key={choice.value} type="button" className="m-action" onClick={() => void choosePerm(editing, choice.value)}>
                <span className="m-action-label">
                  {choice.label}
                  {choice.value === editing.perm ? ' · 当前' : ''}
                </span>
              </button>
            ))}
          </div>
        </Sheet>
      )}
    </Page>
  );
}
