// Binding, verifying or changing the password with an e-mail code, as a bottom sheet the mask
// does not close; in the forced form (an IM account without an address) it cannot be closed.

import { useState, type FormEvent } from 'react';
import { OtpInput, passwordChecks } from '@harbex/ui';
import { PASSWORD_MISMATCH, SECURITY_KINDS, type SecurityKind } from '../../../app/identity/identityRules';
import { Sheet } from '../../ui/Sheet';
import { MergeDialog } from './MergeDialog';
import { useSecuritySheet, type SecuritySheetState } from './useSecuritySheet';
import './mine.css';

const FORCED_LEAD = 'IM 授权后还没有邮箱。绑定并设置密码后，网页和客户端登录的是同一个账号，不会再出现两个号要合并的情况。';
const PASSWORD_HINT = '至少 8 位，包含字母和数字';

export interface SecuritySheetProps {
  kind: SecurityKind;
  onClose: () => void;
  forced?: boolean;
  /** Set aside by the system back: nothing drawn, what was typed kept for the next opening. */
  hidden?: boolean;
  onSetAside?: () => void;
}

function leadLine(s: SecuritySheetState, forced: boolean): string {
  if (s.kind === 'bind') {
    if (s.sent) return `验证码已发送至 ${s.target}`;
    return forced ? FORCED_LEAD : '先验证邮箱，再设置登录密码。';
  }
  const address = s.bound || '已绑定邮箱';
  const line = s.sent ? `验证码已发送至 ${address}` : `验证码会发到 ${address}`;
  return s.kind === 'password' ? `${line}。保存后需要重新登录。` : line;
}

function mainLabel(s: SecuritySheetState): string {
  if (s.busy) return '处理中…';
  if (!s.sent) return s.left > 0 ? `${s.left}s` : '发送验证码';
  if (s.merge) return '查看个人盘';
  return s.kind === 'password' ? '保存' : '完成';
}

function Secret({ label, value, onChange, hint }: { label: string; value: string; onChange: (v: string) => void; hint?: string }) {
  const [shown, setShown] = useState(false);
  return (
    <label className="m-field m-secret">
      <span className="m-field-label">{label}</span>
      <span className="m-secret-row">
        <input
          className="m-field-input"
          type={shown ? 'text' : 'password'}
          autoComplete="new-password"
          aria-label={label}
          placeholder={hint}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
        <button type="button" className="m-mine-link" onClick={() => setShown((v) => !v)}>
          {shown ? '隐藏' : '显示'}
        </button>
      </span>
    </label>
  );
}

export function SecuritySheet({ kind, onClose, forced = false, hidden = false, onSetAside }: SecuritySheetProps) {
  const s = useSecuritySheet(kind, onClose);
  const close = () => {
    if (!forced && !s.busy) onClose();
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    s.main();
  };
  const mainDisabled = s.busy || (!s.sent ? !s.canSend : !s.merge && !s.canFinish);
  if (hidden) return null;

  return (
    <>
      <Sheet
        title={SECURITY_KINDS[kind].title}
        onClose={close}
        onBack={forced || s.busy ? close : (onSetAside ?? close)}
        maskClosable={false}
        className="m-security"
      >
        <form className="m-security-form" onSubmit={onSubmit} noValidate>
          <p className="m-security-lead">{leadLine(s, forced)}</p>
          {!s.sent && kind === 'bind' && (
            <label className="m-field">
              <span className="m-field-label">邮箱</span>
              <input
                className="m-field-input"
                type="email"
                inputMode="email"
                autoComplete="email"
                aria-label="邮箱"
                placeholder="name@company.com"
                value={s.email}
                onChange={(e) => s.setEmail(e.target.value)}
              />
            </label>
          )}
          {s.sent && kind === 'bind' && (
            <button type="button" className="m-mine-link m-security-change" onClick={s.changeAddress}>
              更换邮箱
            </button>
          )}
          {s.sent && (
            <>
              <div className="m-field">
                <span className="m-field-label">验证码</span>
                <OtpInput value={s.code} onChange={s.setCode} />
                <button type="button" className="m-mine-link m-resend" disabled={s.busy || s.left > 0} onClick={() => void s.send()}>
                  {s.left > 0 ? `${s.left}s 后可重新发送` : '重新发送'}
                </button>
              </div>
              {s.withPassword && (
                <>
                  <Secret label={kind === 'bind' ? '登录密码' : '新密码'} value={s.password} onChange={s.setPassword} hint={PASSWORD_HINT} />
                  <p className="m-rules">
                    {passwordChecks(s.password)
                      .map((rule) => rule.label)
                      .join(' · ')}
                  </p>
                  <Secret label="确认密码" value={s.confirm} onChange={s.setConfirm} />
                  {s.confirm !== '' && s.confirm !== s.password && <p className="m-field-err">{PASSWORD_MISMATCH}</p>}
                </>
              )}
              {s.merge && !s.mergeOpen && (
                <button type="button" className="m-mine-link m-merge-again" onClick={() => s.setMergeOpen(true)}>
                  {`个人盘有 ${s.merge.count} 项内容，再次查看`}
                </button>
              )}
            </>
          )}
          <div className="m-sheet-buttons">
            {!forced && (
              <button type="button" className="m-btn" disabled={s.busy} onClick={close}>
                取消
              </button>
            )}
            <button type="submit" className="m-btn primary" disabled={mainDisabled}>
              {mainLabel(s)}
            </button>
          </div>
        </form>
      </Sheet>
      {s.merge && s.mergeOpen && (
        <MergeDialog preview={s.merge} busy={s.busy} onBack={() => s.setMergeOpen(false)} onConfirm={() => void s.confirmMerge()} />
      )}
    </>
  );
}
