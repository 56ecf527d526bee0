// Nickname and picture of the web and desktop clients; the organisation's records stay as they are.

import { useRef, useState } from 'react';
import { authApi, type AuthMe } from '@harbex/core';
import { Modal, type ProfileEditorHandle, type ToastKind } from '@harbex/ui';
import { AVATAR_TYPES, NAME_MAX_CHARS } from '../../app/identity/identityRules';
import { changeAvatar, saveNickname, type ProfileDeps } from '../../app/identity/profileActions';

export function useProfileEditor(
  me: Pick<AuthMe, 'name' | 'custom_name'>,
  onMe: (me: AuthMe) => void,
  onToast: (message: string, tone: ToastKind) => void,
): ProfileEditorHandle {
  const [busy, setBusy] = useState(false);
  const [naming, setNaming] = useState(false);
  const [draft, setDraft] = useState('');
  const chooser = useRef<HTMLInputElement>(null);

  const rename = () => {
    setDraft(me.custom_name || me.name || '');
    setNaming(true);
  };

  const deps: ProfileDeps = { refresh: async () => onMe(await authApi.me()), toast: onToast, fallback: '操作失败' };

  const save = async () => {
    setBusy(true);
    try {
      if (await saveNickname(draft, deps)) setNaming(false);
    } finally {
      setBusy(false);
    }
  };

  const picked = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied so that choosing the same picture again still reports a change.
    input.value = '';
    if (!file) return;
    setBusy(true);
    try {
      await changeAvatar(file, deps);
    } finally {
      setBusy(false);
    }
  };

  const close = () => {
    if (!busy) setNaming(false);
  };

  const node = (
    <>
      <input ref={chooser} type="file" accept={AVATAR_TYPES} hidden data-testid="avatar-chooser" onChange={(e) => void picked(e.currentTarget)} />
      {naming && (
        <Modal
          title="修改昵称"
          onClose={close}
          footer={
            <>
              <button type="button" className="btn" disabled={busy} onClick={close}>
                取消
              </button>
              <button type="button" className="btn primary" disabled={busy} onClick={() => void save()}>
                {busy ? '保存中…' : '保存'}
              </button>
            </>
          }
        >
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}
          >
            <label className="field">
              <span className="field-label">显示名称</span>
              <input autoFocus maxLength={NAME_MAX_CHARS} value={draft} onChange={(e) => setDraft(e.target.value)} />
            </label>
            <p className="field-hint">只在网页和客户端的账号区显示，不会改组织资料里的姓名。</p>
          </form>
        </Modal>
      )}
    </>
  );

  return { busy, rename, pickAvatar: () => chooser.current?.click(), node };
}
