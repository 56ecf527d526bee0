// "协作者": the people added by hand to one file or folder, each with a permission tier. Rights
// from share links or team spaces are not listed here; they have their own places.

import { useState } from 'react';
import { DEFAULT_COLLAB_PERM, newCollaborators, PERM_OPTIONS, permChoices, viewTier, type Node, type ShareTarget } from '@harbex/core';
import { Modal, permFace, Select, type ToastKind } from '@harbex/ui';
import { useCollaborators } from '../../app/collaborators/useCollaborators';
import { OrgPickerDialog, PersonPickerDialog } from '../pickers/org';
import './collaborators.css';

export const COLLAB_PICKER_TITLE = '选择协作者';
const NOBODY: ShareTarget[] = [];

export interface CollaboratorsDialogProps {
  node: Pick<Node, 'id' | 'name'>;
  meId: string;
  hasOrg?: boolean;
  onClose: () => void;
  onToast: (text: string, kind?: ToastKind) => void;
}

export function CollaboratorsDialog({ node, meId, hasOrg = true, onClose, onToast }: CollaboratorsDialogProps) {
  const collab = useCollaborators(node.id, onToast);
  const [perm, setPerm] = useState(DEFAULT_COLLAB_PERM);
  const [picking, setPicking] = useState(false);
  const { rows } = collab;

  const picked = (people: readonly ShareTarget[]) => {
    setPicking(false);
    const persons = people.flatMap((p) => (p.kind === 'user' ? [{ user_id: p.user_id, name: p.name ?? '' }] : []));
    const { fresh, skipped } = newCollaborators(persons, meId, rows);
    if (skipped) onToast('已跳过自己和已在名单里的人', 'warn');
    void collab.grant(fresh, perm);
  };

  return (
    <Modal title="协作者" wide onClose={onClose} className="collab-dialog">
      <div className="collab-body">
        <div className="collab-add">
          <button type="button" className="btn primary" disabled={collab.busy} onClick={() => setPicking(true)}>
            {collab.busy ? '添加中…' : hasOrg ? '从组织架构选择' : '搜索姓名或邮箱'}
          </button>
          <label className="collab-perm">
            <span>权限</span>
            <Select<number> ariaLabel="授权权限" value={perm} options={PERM_OPTIONS} onChange={setPerm} />
          </label>
          <p className="collab-detail">{permFace(perm).detail}</p>
        </div>
        <div className="collab-list">
          <div className="collab-head">
            已选择{rows.length > 0 && <span className="collab-count">{rows.length}</span>}
          </div>
          {collab.error && (
            <p className="collab-error" role="alert">
              {collab.error}
            </p>
          )}
          {collab.loading && rows.length === 0 && <p className="collab-empty">加载中…</p>}
          {!collab.loading && !collab.error && rows.length === 0 && <p className="collab-empty">还没有协作者</p>}
          <ul className="collab-rows" aria-label="协作者名单">
            {rows.map((row) => {
              const name = row.name || row.user_id;
              return (
                <li key={row.user_id} className="collab-row">
                  <span className="collab-avatar" aria-hidden="true">
                    {row.name ? [...row.name][0] : '?'}
                  </span>
                  <span className="collab-name">{name}</span>
                  <Select<number>
                    ariaLabel={`${name} 的权限`}
                    value={viewTier(row.perm)}
                    options={permChoices(row.perm)}
                    onChange={(next) => void collab.setPerm(row, next)}
                  />
                  <button type="button" className="btn danger" onClick={() => void collab.remove(row)}>
                    移除
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      </div>
      {picking &&
        (hasOrg ? (
          <OrgPickerDialog
            people={NOBODY}
            peopleOnly
            title={COLLAB_PICKER_TITLE}
            onClose={() => setPicking(false)}
            onToast={onToast}
            onConfirm={(chosen) => picked(chosen.people)}
          />
        ) : (
          <PersonPickerDialog people={NOBODY} title={COLLAB_PICKER_TITLE} onClose={() => setPicking(false)} onConfirm={picked} />
        ))}
    </Modal>
  );
}
