// Changing the nickname and the picture of the web and desktop clients, for both interfaces: the
// checks before sending, the calls, the refreshed user and the toasts. The organisation's records
// stay as they are.

import { identityApi, messageOf, uploadAvatar } from '@harbex/core';
import type { ToastKind } from '@harbex/ui';
import { AVATAR_MAX_BYTES } from './identityRules';

export interface ProfileDeps {
  /** Reads the signed-in user again after a change. */
  refresh: () => Promise<void>;
  toast: (text: string, kind: ToastKind) => void;
  /** Shown when a failure carries no text of its own. */
  fallback: string;
}

/** The new picture's address, or null when it was refused or failed. */
export async function changeAvatar(file: File, { refresh, toast, fallback }: ProfileDeps, upload: (file: Blob) => Promise<string> = uploadAvatar): Promise<string | null> {
  if (file.size > AVATAR_MAX_BYTES) {
    toast('头像不能超过 2MB', 'warn');
    return null;
  }
  try {
    const url = await upload(file);
    await refresh();
    toast('头像已更新', 'ok');
    return url;
  } catch (error) {
    toast(messageOf(error) || fallback, 'err');
    return null;
  }
}

/** True once the name was saved; a blank name is refused before anything is sent. */
export async function saveNickname(draft: string, { refresh, toast, fallback }: ProfileDeps): Promise<boolean> {
  const name = draft.trim();
  if (!name) {
    toast('昵称不能为空', 'warn');
    return false;
  }
  try {
    await identityApi.setName(name);
    await refresh();
    toast('昵称已更新', 'ok');
    return true;
  } catch (error) {
    toast(messageOf(error) || fallback, 'err');
    return false;
  }
}
