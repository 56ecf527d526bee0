// The whole page while an administrator's initial password is still in use.

import { useState, type FormEvent } from 'react';
import { identityApi, messageOf, pageEnv } from '@harbex/core';
import './login.css';

export function PasswordGate({ onDone }: { onDone: () => void }) {
  const [oldPassword, setOld] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError('');
    try {
      await identityApi.changePassword({ old_password: oldPassword, password });
      onDone();
    } catch (err) {
      setError(messageOf(err));
      setBusy(false);
    }
  };

  const leave = async () => {
    setBusy(true);
    try {
      await identityApi.logout();
    } catch {
      // Leaving must work even when the service's session is gone.
    }
    pageEnv.reload();
  };

  return (
    <div className="gate-page">
      <form className="gate-card" onSubmit={(e) => void submit(e)}>
        <h1>请先修改密码</h1>
        <p>这是管理员下发的初始密码。改完后需要重新登录。</p>
        <input type="password" required placeholder="当前密码" autoComplete="current-password" value={oldPassword} onChange={(e) => setOld(e.target.value)} />
        <input
          type="password"
          required
          placeholder="新密码，至少 8 位，且包含字母和数字"
          autoComplete="new-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        {error && (
          <div className="login-line err" role="alert">
            {error}
          </div>
        )}
        <button type="submit" className="btn primary" disabled={busy}>
          {busy ? '保存中…' : '保存并重新登录'}
        </button>
        <button type="button" className="btn" disabled={busy} onClick={() => void leave()}>
          退出登录
        </button>
      </form>
    </div>
  );
}
