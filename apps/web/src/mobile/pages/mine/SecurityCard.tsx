// "账号与安全": the invitation switch of users outside any organisation, the login e-mail with its
// badge and note, and the password change.

import { useState } from 'react';
import { identityApi, messageOf } from '@harbex/core';
import { emailState, type EmailState, type SecurityKind } from '../../../app/identity/identityRules';
import { useMobile } from '../../frame/MobileContext';
import { ChevronRightIcon, SwitchRow } from '../../ui';
import { EmailBadge } from './EmailBadge';

const NOTE: Readonly<Record<EmailState, string>> = {
  verified: '已验证，可用于网页和客户端登录。',
  unverified: '尚未验证。请点徽标完成验证，验证后才能登录，也才能被组织邀请。',
  none: '尚未绑定。绑定并验证后，才能用邮箱登录。',
};

export function SecurityCard({ onSecurity }: { onSecurity: (kind: SecurityKind) => void }) {
  const { me, reloadMe, toast } = useMobile();
  const [saving, setSaving] = useState(false);
  const state = emailState(me);
  const email = (me.email ?? '').trim();

  const setAllowPull = async (allow: boolean) => {
    setSaving(true);
    try {
      await identityApi.setAllowPull(allow);
      await reloadMe();
      toast(allow ? '已允许被邀请' : '已关闭被邀请', 'ok');
    } catch (error) {
      toast(messageOf(error) || '保存失败', 'err');
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="m-mine-card">
      {me.has_org === false && <SwitchRow label="允许被组织邀请" on={me.allow_pull !== false} disabled={saving} onChange={(on) => void setAllowPull(on)} />}
      <button type="button" className="m-mine-row flat" disabled={state === 'verified'} onClick={() => onSecurity(email ? 'verify' : 'bind')}>
        <span className="m-mine-row-label">邮箱</span>
        <span className="m-mine-row-value">
          <EmailBadge state={state} />
          {state !== 'verified' && <ChevronRightIcon size={18} />}
        </span>
      </button>
      <p className="m-mine-note">{NOTE[state]}</p>
      {email && (
        <div className="m-mine-row">
          <span className="m-mine-row-label">登录密码</span>
          <button type="button" className="m-mine-link" onClick={() => onSecurity('password')}>
            修改
          </button>
        </div>
      )}
    </div>
  );
}
