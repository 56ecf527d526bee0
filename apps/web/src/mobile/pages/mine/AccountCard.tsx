// The account card of the 我的 tab: the picture, the name and the address line with its badge.
// Inside the IM web view the name and picture follow the IM account and are not editable.

import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { isInImWebview, reauthorize, resolveAvatar } from '@harbex/core';
import { accountFace } from '../../../app/identity/accountFace';
import { AVATAR_TYPES, emailState, NAME_MAX_CHARS, type SecurityKind } from '../../../app/identity/identityRules';
import { changeAvatar, saveNickname } from '../../../app/identity/profileActions';
import { useMobile } from '../../frame/MobileContext';
import { initialOf, Sheet } from '../../ui';
import { EmailBadge } from './EmailBadge';

export interface AccountCardProps {
  /** Opens the security sheet of that kind. */
  onSecurity: (kind: SecurityKind) => void;
}

/**
 * The picture, or the name's first character when it cannot be shown. A picture that fails to
 * load reloads the user once per address: a newer address may be waiting, but a broken one must
 * not reload the user over and over.
 */
function Avatar({ url, name }: { url: string; name: string }) {
  const { reloadMe } = useMobile();
  const [broken, setBroken] = useState<ReadonlySet<string>>(() => new Set());
  const src = resolveAvatar(url);
  if (!src || broken.has(src)) return <span className="m-avatar m-avatar-initial">{initialOf(name)}</span>;
  const onError = () => {
    if (broken.has(src)) return;
    setBroken((known) => new Set(known).add(src));
    void reloadMe();
  };
  return <img className="m-avatar" src={src} alt="" onError={onError} />;
}

function NicknameSheet({ initial, onClose }: { initial: string; onClose: () => void }) {
  const { reloadMe, toast } = useMobile();
  const [draft, setDraft] = useState(initial);
  const [busy, setBusy] = useState(false);
  const close = () => {
    if (!busy) onClose();
  };
  const save = async () => {
    setBusy(true);
    const saved = await saveNickname(draft, { refresh: reloadMe, toast, fallback: '保存失败' });
    setBusy(false);
    if (saved) onClose();
  };
  return (
    <Sheet title="修改昵称" onClose={close} maskClosable={!busy} className="m-nickname">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy) void save();
        }}
      >
        <label className="m-field">
          <span className="m-field-label">显示名称</span>
          <input className="m-field-input" aria-label="显示名称" maxLength={NAME_MAX_CHARS} value={draft} onChange={(e) => setDraft(e.target.value)} />
        </label>
        <p className="m-mine-note">只在网页和客户端的账号区显示，不会改组织资料里的姓名。</p>
        <div className="m-sheet-buttons">
          <button type="button" className="m-btn" disabled={busy} onClick={close}>
            取消
          </button>
          <button type="submit" className="m-btn primary" disabled={busy}>
            {busy ? '保存中…' : '保存'}
          </button>
        </div>
      </form>
    </Sheet>
  );
}

export function AccountCard({ onSecurity }: AccountCardProps) {
  const { me, reloadMe, toast, confirm } = useMobile();
  const im = isInImWebview();
  const face = accountFace(me, im);
  const name = face.name || '账号';
  const email = (me.email ?? '').trim();
  const state = emailState(me);
  const chooser = useRef<HTMLInputElement>(null);
  const [uploaded, setUploaded] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [naming, setNaming] = useState(false);

  // The new picture shows at once; the user's own record takes over when it changes.
  useEffect(() => setUploaded(null), [face.avatarUrl]);

  const picked = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Emptied at once, so that choosing the same picture again is a change too.
    input.value = '';
    if (!file) return;
    setUploading(true);
    const url = await changeAvatar(file, { refresh: reloadMe, toast, fallback: '上传失败' });
    setUploading(false);
    if (url) setUploaded(url);
  };

  const reauth = async () => {
    const ok = await confirm('重新授权', '将退出当前账号，并改用 IM 里现在登录的账号。请先在 IM 登录新账号，再回来确认。', '重新授权');
    if (ok) await reauthorize();
  };

  const badgeKind: SecurityKind = email ? 'verify' : 'bind';
  const avatar = <Avatar url={uploaded ?? face.avatarUrl} name={name} />;

  return (
    <section className="m-account m-mine-card" aria-label="账号">
      {im ? (
        <span className="m-avatar-box">{avatar}</span>
      ) : (
        <>
          <button type="button" className="m-avatar-box" aria-label="更换头像" disabled={uploading} onClick={() => chooser.current?.click()}>
            {avatar}
          </button>
          <input ref={chooser} type="file" accept={AVATAR_TYPES} hidden data-testid="m-avatar-input" onChange={(e) => void picked(e)} />
        </>
      )}
      <div className="m-account-text">
        <div className="m-account-name">
          <span className="m-account-name-text">{name}</span>
          {im ? (
            <button type="button" className="m-mine-link" onClick={() => void reauth()}>
              重新授权
            </button>
          ) : (
            <button type="button" className="m-mine-link" onClick={() => setNaming(true)}>
              修改昵称
            </button>
          )}
        </div>
        {im ? (
          <>
            <div className="m-account-line">{`${me.department || '未同步部门'} · 来自 IM`}</div>
            {email && (
              <div className="m-account-line">
                <span className="m-account-mail">{email}</span>
                <EmailBadge state={state} />
              </div>
            )}
          </>
        ) : (
          <div className="m-account-line">
            <span className="m-account-mail">{email || (me.has_org === false ? '个人盘' : '未绑定邮箱')}</span>
            <EmailBadge state={state} onOpen={state === 'verified' ? undefined : () => onSecurity(badgeKind)} />
          </div>
        )}
      </div>
      {naming && <NicknameSheet initial={me.custom_name || me.name || ''} onClose={() => setNaming(false)} />}
    </section>
  );
}
