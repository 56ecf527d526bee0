// The account area of the top bar: avatar button, its menu, the clearance chip and the
// profile editor's dialogs. Names, pictures and the editor come from the caller.
import { useRef, useState, type ReactNode } from 'react';
import { ClearanceChip } from './clearance';
import { useDismiss } from './dismiss';
import { useMenuKeys } from './menuKeys';
import type { ChromeUser } from './types';

/** The profile editor's handle, as its hook returns it. */
export interface ProfileEditorHandle {
  busy: boolean;
  rename: () => void;
  pickAvatar: () => void;
  /** The editor's hidden picture chooser and nickname dialog. */
  node: ReactNode;
}

export interface AccountMenuProps {
  /** In the IM host: the profile follows the IM account and cannot be edited here. */
  im: boolean;
  me: ChromeUser;
  /** Display name and picture address, already resolved for the page. */
  face: { name: string; avatarUrl?: string | null };
  profile?: ProfileEditorHandle;
  onReauthorize?: () => void;
  onLogout?: () => void;
}

export function needsEmailVerify(me: ChromeUser): boolean {
  return !!me.email && (!me.email_verified || !!me.must_verify_email);
}

function Avatar({ name, url }: { name: string; url?: string | null }) {
  // Remember which address failed, so that a new address is tried again.
  const [failed, setFailed] = useState<string | null>(null);
  const initial = [...name.trim()][0] ?? '?';
  if (url && failed !== url) {
    return <img className="avatar-img" src={url} alt="" onError={() => setFailed(url)} />;
  }
  return <span className="avatar-initial">{initial}</span>;
}

export function AccountMenu({ im, me, face, profile, onReauthorize, onLogout }: AccountMenuProps) {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const keys = useMenuKeys(open, menu, () => button.current, () => setOpen(false));
  useDismiss(open, [area], keys.dismiss);
  const pick = keys.pick;
  const email = me.email ?? '';
  return (
    <div className="account" ref={area}>
      <ClearanceChip user={me} />
      <button
        type="button"
        ref={button}
        className="avatar-btn"
        aria-label="账号"
        title={face.name}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Avatar name={face.name} url={face.avatarUrl} />
      </button>
      {open && (
        <div ref={menu} className="account-menu" role="menu" aria-label="账号" onKeyDown={keys.onKeyDown}>
          <div className="account-head">
            <div className="account-name">{face.name}</div>
            <div className="account-sub">
              {im ? (
                '资料来自 IM'
              ) : (
                <>
                  <span className="account-mail">{email || '未绑定邮箱'}</span>
                  {email && !needsEmailVerify(me) && <span className="chip ok">已验证</span>}
                </>
              )}
            </div>
          </div>
          {im
            ? onReauthorize && (
                <button type="button" role="menuitem" className="menu-item" onClick={pick(onReauthorize)}>
                  重新授权
                </button>
              )
            : profile && (
                <>
                  <button type="button" role="menuitem" className="menu-item" onClick={pick(profile.rename)}>
                    修改昵称
                  </button>
                  <button type="button" role="menuitem" className="menu-item" disabled={profile.busy} onClick={pick(profile.pickAvatar)}>
                    设置头像
                  </button>
                </>
              )}
          {!im && onLogout && (
            <>
              <div className="menu-sep" role="separator" />
              <button type="button" role="menuitem" className="menu-item danger" onClick={pick(onLogout)}>
                退出登录
              </button>
            </>
          )}
        </div>
      )}
      {!im && profile?.node}
    </div>
  );
}
