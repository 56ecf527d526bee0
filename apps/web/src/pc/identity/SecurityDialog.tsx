// Binding, verifying or changing the login e-mail's password with an e-mail code, and the merge
// step when binding would fold an existing personal drive into the organisation.

import { useCallback, useState, type FormEvent } from 'react';
import { authApi, formatBytes, formatDateTime, type AuthMe, type MergePreview } from '@harbex/core';
import { Modal, OtpInput, passwordChecks, useLatest } from '@harbex/ui';
import { PASSWORD_MISMATCH as MISMATCH, SECURITY_KINDS as KIND, type SecurityKind } from '../../app/identity/identityRules';
import { useSecurityForm, type ProblemPlace } from '../../app/identity/useSecurityForm';

export type { SecurityKind } from '../../app/identity/identityRules';

export interface SecurityDialogProps {
  kind: SecurityKind;
  me: Pick<AuthMe, 'email'>;
  onClose: () => void;
  onChanged: (me: AuthMe) => void;
  forced?: boolean;
}

function Secret({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  const [shown, setShown] = useState(false);
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <span className="field-pass">
        <input
          type={shown ? 'text' : 'password'}
          autoComplete="new-password"
          placeholder={label === '确认密码' ? '' : '至少 8 位，包含字母和数字'}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
        <button type="button" className="field-eye" aria-label={shown ? '隐藏密码' : '显示密码'} onClick={() => setShown((s) => !s)}>
          {shown ? '隐藏' : '显示'}
        </button>
      </span>
    </label>
  );
}

function MergeDialog({
  preview,
  busy,
  error,
  onBack,
  onConfirm,
}: {
  preview: MergePreview;
  busy: boolean;
  error: string;
  onBack: () => void;
  onConfirm: () => void;
}) {
  return (
    <Modal
      title="个人盘内容"
      raised
      maskClosable={false}
      onClose={() => {
        if (!busy) onBack();
      }}
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={onBack}>
            返回
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={onConfirm}>
            {busy ? '并入中…' : '确认并入'}
          </button>
        </>
      }
    >
      <p>{preview.message}</p>
      <p className="merge-sum">
        <span>{preview.count} 项</span> <span>{formatBytes(preview.used_bytes)}</span>
        {preview.email && <span> {preview.email}</span>}
      </p>
      {preview.items.length === 0 ? (
        <p>暂时无法列出具体文件。确认后，这些内容会计入当前组织。</p>
      ) : (
        <ul className="merge-items">
          {preview.items.map((item, i) => (
            <li key={`${item.path}:${i}`}>
              <b>{item.name}</b>
              <span>
                {item.path}
                {item.trash ? ' · 回收站' : ''}
              </span>
              <span>{item.folder ? '文件夹' : formatBytes(item.size)}</span>
              <span>{formatDateTime(item.updated_at)}</span>
            </li>
          ))}
        </ul>
      )}
      {preview.truncated && <p>还有更多内容，这里只列出前 {preview.items.length} 项。</p>}
      {error && (
        <div className="login-line err" role="alert">
          {error}
        </div>
      )}
    </Modal>
  );
}

export function SecurityDialog({ kind, me, onClose, onChanged, forced = false }: SecurityDialogProps) {
  const [error, setError] = useState('');
  const [mergeError, setMergeError] = useState('');
  const latest = useLatest({ onChanged, onClose });
  const form = useSecurityForm({
    kind,
    bound: me.email ?? '',
    refresh: useCallback(async () => latest.current.onChanged(await authApi.me()), [latest]),
    onFinished: useCallback((done: SecurityKind) => done !== 'password' && latest.current.onClose(), [latest]),
    onProblem: useCallback((text: string, _tone: string, place: ProblemPlace) => (place === 'merge' ? setMergeError(text) : setError(text)), []),
  });
  const { email, code, password, confirm, sent, busy, left, merge, mergeOpen, target, withPassword, canFinish } = form;

  const close = () => {
    if (forced || busy) return;
    onClose();
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    setError('');
    form.main();
  };

  const confirmMerge = () => {
    setMergeError('');
    void form.confirmMerge();
  };

  const shownAddress = target || '已绑定邮箱';
  let lead: string;
  if (kind === 'bind') {
    lead = sent
      ? `验证码已发送至 ${target}`
      : forced
        ? '请绑定邮箱并设置密码，之后可以用这个邮箱登录网页和客户端。'
        : '先验证邮箱，再设置登录密码。通过后即可用邮箱登录网页和客户端。';
  } else {
    lead = sent ? `验证码已发送至 ${shownAddress}` : `验证码会发到 ${shownAddress}`;
    if (kind === 'password') lead += '。保存后当前登录会退出，其他设备也需要重新登录。';
  }

  const primary = busy
    ? sent
      ? '处理中…'
      : '发送中…'
    : !sent
      ? left > 0
        ? `${left}s 后可重发`
        : '发送验证码'
      : kind === 'password'
        ? '保存并重新登录'
        : kind === 'bind'
          ? merge
            ? '查看个人盘'
            : '完成绑定'
          : '验证';
  const primaryDisabled = busy || (!sent ? !form.canSend : !merge && !canFinish);

  return (
    <>
      <Modal
        title={KIND[kind].title}
        onClose={close}
        maskClosable={false}
        closable={!forced}
        footer={
          <>
            {!forced && (
              <button type="button" className="btn" disabled={busy} onClick={close}>
                取消
              </button>
            )}
            <button type="submit" form="security-form" className="btn primary" disabled={primaryDisabled}>
              {primary}
            </button>
          </>
        }
      >
        <form id="security-form" className="security-form" onSubmit={onSubmit} noValidate>
          <p className="security-lead">{lead}</p>
          {!sent && kind === 'bind' && (
            <label className="field">
              <span className="field-label">邮箱</span>
              <input
                autoFocus
                type="email"
                placeholder="name@company.com"
                value={email}
                onChange={(e) => {
                  form.setEmail(e.target.value);
                  setError('');
                }}
              />
            </label>
          )}
          {sent && (
            <>
              {kind === 'bind' && (
                <div className="security-address">
                  <span>{target}</span>
                  <button
                    type="button"
                    className="link"
                    onClick={() => {
                      form.changeAddress();
                      setError('');
                      setMergeError('');
                    }}
                  >
                    更换
                  </button>
                </div>
              )}
              <div className="field">
                <span className="field-label">验证码</span>
                <OtpInput
                  autoFocus
                  value={code}
                  onChange={(v) => {
                    form.setCode(v);
                    setError('');
                  }}
                />
                <button
                  type="button"
                  className="link"
                  disabled={busy || left > 0}
                  onClick={() => {
                    setError('');
                    void form.send();
                  }}
                >
                  {left > 0 ? `${left}s 后可重新发送` : '重新发送'}
                </button>
              </div>
              {withPassword && (
                <>
                  <Secret label={kind === 'bind' ? '登录密码' : '新密码'} value={password} onChange={form.setPassword} />
                  <div className="rule-chips" role="list" aria-label="密码规则">
                    {passwordChecks(password).map((c) => (
                      <span key={c.key} role="listitem" className={`chip${password && c.pass ? ' ok' : ''}`}>
                        {c.label}
                      </span>
                    ))}
                  </div>
                  <Secret label="确认密码" value={confirm} onChange={form.setConfirm} />
                  {confirm !== '' && confirm !== password && <span className="field-hint err">{MISMATCH}</span>}
                </>
              )}
              {merge && !mergeOpen && (
                <button type="button" className="merge-reopen" onClick={() => form.setMergeOpen(true)}>
                  <b>个人盘有 {merge.count} 项内容</b>
                  <span>关闭详情后可以在这里重新打开</span>
                </button>
              )}
            </>
          )}
          {error && (
            <div className="login-line err" role="alert">
              {error}
            </div>
          )}
        </form>
      </Modal>
      {merge && mergeOpen && (
        <MergeDialog preview={merge} busy={busy} error={mergeError} onBack={() => form.setMergeOpen(false)} onConfirm={confirmMerge} />
      )}
    </>
  );
}
