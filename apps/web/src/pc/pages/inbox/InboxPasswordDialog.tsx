// The extraction password for one download or save from the inbox; it is not kept.

import { useState } from 'react';
import { Modal } from '@harbex/ui';

export function InboxPasswordDialog({ busy, onCancel, onSubmit }: { busy: boolean; onCancel: () => void; onSubmit: (password: string) => void }) {
  const [password, setPassword] = useState('');
  const typed = password.trim();
  return (
    <Modal
      title="提取密码"
      onClose={onCancel}
      footer={
        <>
          <button type="button" className="btn" onClick={onCancel}>
            取消
          </button>
          <button type="submit" form="inbox-password" className="btn primary" disabled={busy || !typed}>
            {busy ? '校验中…' : '确定'}
          </button>
        </>
      }
    >
      <form
        id="inbox-password"
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy && typed) onSubmit(typed);
        }}
      >
        <p>该分享设置了提取密码，验证后才能下载或另存。</p>
        <input className="input" type="password" autoFocus aria-label="提取密码" placeholder="请输入提取密码" value={password} onChange={(e) => setPassword(e.target.value)} />
      </form>
    </Modal>
  );
}
