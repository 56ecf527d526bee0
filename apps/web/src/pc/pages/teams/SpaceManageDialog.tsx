// "{name} · 成员与授权": the space's name, its members with their roles, and the departments
// whose members hold a role. Members come by hand (by user id) or from a department grant; a
// department member leaves only with the department or the grant.

import { useState } from 'react';
import { LAST_MANAGER_TEXT, leavesNoManager, messageOf, ROLE_LABEL, ROLE_OPTIONS, spaceApi, splitUserIds, type DeptGrant, type Space, type SpaceMember } from '@harbex/core';
import { SPACE_ROLE, type SpaceRole } from '@harbex/shared';
import { ConfirmDialog, Modal, Select, useLoader, type ToastKind } from '@harbex/ui';
import './spaces.css';

const NAME_MAX = 100;

export interface SpaceManageDialogProps {
  space: Space;
  formatBytes: (n: number) => string;
  onToast: (text: string, kind?: ToastKind) => void;
  onClose: () => void;
  onChanged: () => void;
  /** The signed-in user: removing himself is asked about first. */
  meId?: string;
  /** After the user removed himself: he can no longer browse the space. */
  onLeft?: () => void;
}

interface Lists {
  members: SpaceMember[];
  grants: DeptGrant[];
}

const EMPTY: Lists = { members: [], grants: [] };

export function SpaceManageDialog({ space, formatBytes, onToast, onClose, onChanged, meId, onLeft }: SpaceManageDialogProps) {
  const lists = useLoader<Lists>(
    async () => {
      const [members, grants] = await Promise.all([spaceApi.members(space.id, 1, 100), spaceApi.deptGrants(space.id)]);
      return { members: Array.isArray(members?.list) ? members.list : [], grants };
    },
    [space.id],
    { initial: EMPTY, onFailed: (message) => onToast(message, 'err') },
  );
  const [name, setName] = useState(space.name);
  const [savedName, setSavedName] = useState(space.name);
  const [ids, setIds] = useState('');
  const [memberRole, setMemberRole] = useState<SpaceRole>(SPACE_ROLE.MEMBER);
  const [deptId, setDeptId] = useState('');
  const [deptName, setDeptName] = useState('');
  const [deptRole, setDeptRole] = useState<SpaceRole>(SPACE_ROLE.MEMBER);
  const [leaving, setLeaving] = useState(false);

  const change = async (call: () => Promise<unknown>, done: string): Promise<boolean> => {
    try {
      await call();
      onToast(done, 'ok');
      void lists.reload();
      onChanged();
      return true;
    } catch (error) {
      onToast(messageOf(error), 'err');
      return false;
    }
  };

  const saveName = () => {
    const next = name.trim();
    if (next === '' || next === savedName) return;
    void change(() => spaceApi.update(space.id, { name: next }), '已保存').then((ok) => ok && setSavedName(next));
  };
  const addMembers = () => {
    const userIds = splitUserIds(ids);
    if (userIds.length === 0) return;
    void change(() => spaceApi.addMembers(space.id, { user_ids: userIds, role: memberRole }), '已添加成员').finally(() => setIds(''));
  };
  const grantDept = () => {
    const ext = deptId.trim();
    if (ext === '') return;
    const shown = deptName.trim();
    void change(() => spaceApi.addDeptGrant(space.id, { dept_ext_id: ext, role: deptRole, ...(shown ? { dept_name: shown } : {}) }), '已授权部门').finally(() => {
      setDeptId('');
      setDeptName('');
    });
  };

  const quota = space.quota;
  const { members, grants } = lists.data;
  // Out of the space, the user can no longer read its members: the dialog closes.
  const leave = async () => {
    setLeaving(false);
    try {
      await spaceApi.removeMember(space.id, meId ?? '');
      onToast('已退出空间', 'ok');
      onChanged();
      onClose();
      onLeft?.();
    } catch (error) {
      onToast(messageOf(error), 'err');
    }
  };
  const askRemove = (member: SpaceMember) => {
    if (leavesNoManager(members, member.user_id, null)) onToast(LAST_MANAGER_TEXT, 'warn');
    else if (member.user_id === meId) setLeaving(true);
    else void change(() => spaceApi.removeMember(space.id, member.user_id), '已移除成员');
  };
  const setRole = (member: SpaceMember, role: SpaceRole) => {
    if (leavesNoManager(members, member.user_id, role)) onToast(LAST_MANAGER_TEXT, 'warn');
    else void change(() => spaceApi.updateMemberRole(space.id, member.user_id, role), '角色已更新');
  };
  const first = lists.loading && members.length === 0 && grants.length === 0;

  return (
    <>
      <Modal title={`${savedName} · 成员与授权`} wide onClose={onClose} className="space-manage">
        <div className="sm-row">
          <span className="sm-label">名称</span>
          <input className="input" aria-label="名称" maxLength={NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
          <button type="button" className="btn" onClick={saveName}>
            保存
          </button>
        </div>
        <p className="sm-quota">
          本空间已用 {formatBytes(quota?.used ?? 0)}
          {quota && quota.limit > 0 ? ` / 公共池 ${formatBytes(quota.limit)}` : ' / 公共池未分配'}
          <span className="dim">团队空间不单独设额度，容量由租户公共额度统一管理。</span>
        </p>
        <div className="sm-row">
          <span className="sm-label">添加成员（授予上传）</span>
          <input className="input" aria-label="用户 ID" placeholder="用户 ID，多个用逗号分隔" value={ids} onChange={(e) => setIds(e.target.value)} />
          <Select<SpaceRole> ariaLabel="成员角色" value={memberRole} options={ROLE_OPTIONS} onChange={setMemberRole} />
          <button type="button" className="btn primary" onClick={addMembers}>
            添加
          </button>
        </div>
        {first ? (
          <p className="sm-empty">加载中…</p>
        ) : (
          <>
            <ul className="sm-list" aria-label="成员">
              {members.length === 0 && <li className="sm-empty">暂无成员</li>}
              {members.map((m) => {
                const label = m.name || m.user_id;
                return (
                  <li key={m.user_id} className="sm-item">
                    <span className="sm-name">{label}</span>
                    {m.source === 'dept' && <span className="badge">部门继承{m.dept_name ? ` · ${m.dept_name}` : ''}</span>}
                    <Select<SpaceRole>
                      ariaLabel={`${label} 的角色`}
                      value={m.role}
                      options={ROLE_OPTIONS}
                      onChange={(role) => setRole(m, role)}
                    />
                    {m.source !== 'dept' && (
                      <button type="button" className="btn danger" title="移除成员" aria-label="移除成员" onClick={() => askRemove(m)}>
                        移除
                      </button>
                    )}
                  </li>
                );
              })}
            </ul>
            <div className="sm-row">
              <span className="sm-label">部门授权</span>
              <input className="input" aria-label="部门 ext_id" placeholder="部门 ext_id" value={deptId} onChange={(e) => setDeptId(e.target.value)} />
              <input className="input" aria-label="部门名" placeholder="部门名（可选）" value={deptName} onChange={(e) => setDeptName(e.target.value)} />
              <Select<SpaceRole> ariaLabel="部门角色" value={deptRole} options={ROLE_OPTIONS} onChange={setDeptRole} />
              <button type="button" className="btn primary" onClick={grantDept}>
                授权
              </button>
            </div>
            <ul className="sm-list" aria-label="部门授权">
              {grants.length === 0 && <li className="sm-empty">暂无部门授权</li>}
              {grants.map((g) => (
                <li key={g.dept_ext_id} className="sm-item">
                  <span className="sm-name">{g.dept_name || g.dept_ext_id}</span>
                  <span className="badge">{ROLE_LABEL[g.role]}</span>
                  <button type="button" className="btn danger" title="撤销授权" aria-label="撤销授权" onClick={() => void change(() => spaceApi.removeDeptGrant(space.id, g.dept_ext_id), '已撤销授权')}>
                    撤销
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
      </Modal>
      {leaving && (
        <ConfirmDialog
          title="移除自己？"
          description={`移除后你不再是「${savedName}」的成员，看不到其中的文件，需要其他管理员重新添加。`}
          confirmText="移除"
          danger
          onConfirm={() => void leave()}
          onCancel={() => setLeaving(false)}
        />
      )}
    </>
  );
}
