// "账号": the face, name and organisation of the account, the quota, then login and security.

import { useState } from 'react';
import { formatBytes, imUserId, resolveAvatar, type AuthMe } from '@harbex/core';
import { ClearanceChip, type ToastKind } from '@harbex/ui';
import { accountFace } from '../../../app/identity/accountFace';
import { AccountSecurity } from '../../identity/AccountSecurity';
import { useProfileEditor } from '../../identity/useProfileEditor';

export interface AccountSectionProps {
  me: AuthMe;
  department?: string | null;
  editable: boolean;
  onMe?: (me: AuthMe) => void;
  onToast: (message: string, tone: ToastKind) => void;
  onReauthorize?: () => void;
}

export function AccountSection({ me, department, editable, onMe, onToast, onReauthorize }: AccountSectionProps) {
  const [broken, setBroken] = useState('');
  const profile = useProfileEditor(me, onMe ?? (() => undefined), onToast);
  const face = accountFace(me, !editable);
  const avatar = resolveAvatar(face.avatarUrl);
  const picture = avatar && broken !== avatar ? avatar : '';
  const initial = [...face.name.trim()][0] ?? '?';
  const second = me.email || (me.has_org === false ? '个人盘' : imUserId(me) || '未绑定邮箱');
  const third = department || (me.has_org === false ? '没有组织' : '暂无部门');
  const { used, limit } = me.quota ?? { used: 0, limit: 0 };
  const percent = limit > 0 ? Math.min(100, Math.round((used / limit) * 100)) : 0;

  return (
    <>
      <section className="settings-group settings-profile">
        <button
          type="button"
          className="settings-avatar"
          aria-label={editable ? '设置头像' : '头像'}
          disabled={!editable || profile.busy}
          onClick={profile.pickAvatar}
        >
          {picture ? <img src={picture} alt="" onError={() => setBroken(picture)} /> : <span>{initial}</span>}
          {editable && <span className="settings-avatar-change">更换</span>}
        </button>
        <div className="settings-profile-lines">
          <div className="settings-profile-name">
            <strong>{face.name || '未命名'}</strong>
            <ClearanceChip user={me} />
            {editable ? (
              <button type="button" className="link-btn" onClick={profile.rename}>
                修改昵称
              </button>
            ) : (
              <span className="chip">来自授权</span>
            )}
          </div>
          <div className="settings-desc">{second}</div>
          <div className="settings-desc">{third}</div>
        </div>
        {!editable && onReauthorize && (
          <button type="button" className="btn" onClick={onReauthorize}>
            重新授权
          </button>
        )}
      </section>
      <section className="settings-group">
        <h3>个人额度</h3>
        {limit > 0 ? (
          <div className="settings-quota">
            <div className="progress">
              <div className="progress-fill" style={{ width: `${percent}%` }} />
            </div>
            <span className="settings-quota-pct">{percent}%</span>
            <span className="settings-value">
              {formatBytes(used)} / {formatBytes(limit)}
            </span>
          </div>
        ) : (
          <p className="settings-note">尚未分配，当前不能上传</p>
        )}
      </section>
      <AccountSecurity me={me} onChanged={onMe ?? (() => undefined)} />
      {profile.node}
    </>
  );
}
