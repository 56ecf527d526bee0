// Nickname and picture of the web and desktop clients; the organisation's records stay as they are.

import { useRef, useState } from 'react';
import { authApi, identityApi, messageOf, uploadAvatar, type AuthMe } from '@harbex/core';
import { Modal, type ProfileEditorHandle, type ToastKind } from '@harbex/ui';

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
export const AVATAR_TYPES = 'image/png,image/jpeg,image/gif,image/webp';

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

  const save = async () => {
    const name = draft.trim();
    if (!name) {
      onToast('昵称不能为空', 'warn');
      return;
    }
    setBusy(true);
    try {
      await identityApi.setName(name);
      onMe(await authApi.me());
      setNaming(false);
      onToast('昵称已更新', 'ok');
    } catch (e) {
      onToast(messageOf(e), 'err');
    } finally {
      setBusy(false);
    }
  };

  const picked = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    if (!file) return;
    try {
      if (file.size > AVATAR_MAX_BYTES) {
        onToast('头像不能超过 2MB', 'warn');
        return;
      }
      setBusy(true);
      try {
        await uploadAvatar(file);
        onMe(await authApi.me());
        onToast('头像已更新', 'ok');
      } catch (e) {
        onToast(messageOf(e), 'err');
      } finally {
        setBusy(false);
      }
    } finally {
      // Emptied so that choosing the same picture again still reports a change.
      input.value = '';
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
              <input autoFocus maxLength={64} value={draft} onChange={(e) => setDraft(e.target.value)} />
            </label>
            <p className="field-hint">只在网页和客户端的账号区显示，不会改组织资料里的姓名。</p>
          </form>
        </Modal>
      )}
    </>
  );

  return { busy, rename, pickAvatar: () => chooser.current?.click(), node };
}
