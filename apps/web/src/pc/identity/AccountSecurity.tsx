// "登录与安全" of the settings page: organisation invitations, the login e-mail and password.

import { useState } from 'react';
import { identityApi, messageOf, type AuthMe } from '@harbex/core';
import { Switch } from '@harbex/ui';
import { SecurityDialog, type SecurityKind } from './SecurityDialog';

export interface AccountSecurityProps {
  me: AuthMe;
  onChanged: (me: AuthMe) => void;
}

export function AccountSecurity({ me, onChanged }: AccountSecurityProps) {
  const [dialog, setDialog] = useState<SecurityKind | null>(null);
  const [allow, setAllow] = useState(me.allow_pull !== false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const email = (me.email ?? '').trim();
  const needsVerify = email !== '' && (!me.email_verified || !!me.must_verify_email);

  const toggle = async (next: boolean) => {
    setAllow(next);
    setSaving(true);
    setError('');
    try {
      await identityApi.setAllowPull(next);
      onChanged({ ...me, allow_pull: next });
    } catch (e) {
      setAllow(!next);
      setError(messageOf(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="settings-group">
      <h3>登录与安全</h3>
      {me.has_org === false ? (
        <div className="settings-row">
          <div>
            <div className="settings-title">允许被组织邀请</div>
            <div className="settings-desc">关闭后，任何组织都搜不到你的邮箱</div>
          </div>
          <Switch checked={allow} disabled={saving} onChange={(v) => void toggle(v)} label="允许被组织邀请" />
        </div>
      ) : (
        <div className="settings-row">
          <div>
            <div className="settings-title">组织身份</div>
            <div className="settings-desc">你已经在组织里。</div>
          </div>
        </div>
      )}
      <div className="settings-row">
        <div>
          <div className="settings-title">邮箱</div>
          <div className={`settings-desc${email && !needsVerify ? ' good' : ''}`}>
            {!email
              ? '尚未绑定。绑定并验证后，才能用邮箱登录网页和客户端。'
              : needsVerify
                ? '验证后才能登录，也才能被组织邀请。'
                : '已验证，可用于网页和客户端登录。'}
          </div>
        </div>
        <span className="settings-value">{email || '未绑定'}</span>
        {!email ? (
          <button type="button" className="chip action" onClick={() => setDialog('bind')}>
            去绑定
          </button>
        ) : needsVerify ? (
          <button type="button" className="chip action warn" onClick={() => setDialog('verify')}>
            未验证 · 去验证
          </button>
        ) : (
          <span className="chip ok">已验证</span>
        )}
      </div>
      {email && (
        <div className="settings-row">
          <div>
            <div className="settings-title">登录密码</div>
            <div className="settings-desc">修改后其他设备需要重新登录</div>
          </div>
          <button type="button" className="btn" onClick={() => setDialog('password')}>
            修改
          </button>
        </div>
      )}
      {error && <div className="settings-error">{error}</div>}
      {dialog && <SecurityDialog kind={dialog} me={me} onClose={() => setDialog(null)} onChanged={onChanged} />}
    </section>
  );
}
