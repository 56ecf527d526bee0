// A share link as a phone shows it: the password form whenever the service asks for one, then
// the shared file's preview or the shared folder's rows, download, saving into the visitor's own
// drive and copying the link. Standalone (a share address opened without a session) or embedded
// in the shares overlay; its notices go to a toast of its own that stays until the next one.

import { lazy, Suspense, useState } from 'react';
import {
  ApiError,
  authApi,
  desktopShell,
  formatBytes,
  isInImWebview,
  messageOf,
  openExternalUrl,
  publicShareUrl,
  saveReturnHash,
  shareApi,
  startLogin,
} from '@harbex/core';
import { hasPerm, PERM } from '@harbex/shared';
import { NameText } from '@harbex/ui';
import { collectConflicts } from '../../../app/upload/conflicts';
import { useShareAccess } from '../../../app/share/useShareAccess';
import { useConflictQueue } from '../../../app/upload/useConflictQueue';
import { useBackSentinel } from '../../frame/history';
import { ConflictSheet } from '../files/ConflictSheet';
import { FolderPicker } from '../files/FolderPicker';
import { copyText, EmptyState, ExitButton, FailState, Field, FileGlyph, isFolder, SkeletonList } from '../../ui';
import { SharedPreview } from './SharedPreview';
import './share.css';

export interface PublicShareProps {
  token: string;
  embedded?: boolean;
  onExit?: () => void;
  /** Embedded, the overlay's back step is offered here first: true when the page took it. */
  backStep?: React.MutableRefObject<(() => boolean) | null>;
}

const needsLogin = (error: unknown) => error instanceof ApiError && error.httpStatus === 401;

// Only a plain browser signs in here, and rarely: not in the page's first load.
const LoginPage = lazy(() => import('../../frame/LoginPage'));

export function PublicShare({ token, embedded = false, onExit, backStep }: PublicShareProps) {
  const access = useShareAccess(token);
  const { data, error, loading, ticket, path, rootName } = access;
  const [notice, setNotice] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [picking, setPicking] = useState(false);
  const [signingIn, setSigningIn] = useState(false);
  const conflict = useConflictQueue();

  const share = data?.share;
  const node = data?.node ?? null;
  const locked = !!share?.need_password;
  const canDownload = hasPerm(share?.perm ?? 0, PERM.DOWNLOAD);
  const folder = !!node && isFolder(node);
  // A file opened from a folder keeps the folder's crumbs; the root file has none.
  const nestedFile = !!node && !folder && path.length > 0;
  const deeper = path.length > 1 || nestedFile;
  const rootIsFolder = path.length > 0;

  const verify = async () => {
    setBusy(true);
    try {
      const { share_token: next } = await shareApi.verify(token, password.trim());
      setPassword('');
      // The refusal of an earlier try is no longer true.
      setNotice('');
      access.unlock(next);
    } catch (failure) {
      setNotice(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const back = () => {
    if (nestedFile) {
      const last = path[path.length - 1];
      access.show(path.length === 1 ? null : last.id, path);
      return;
    }
    const up = path.slice(0, -1);
    access.show(up.length <= 1 ? null : up[up.length - 1].id, up);
  };
  // The system back goes up from a file or a subfolder, as the page's own 返回 does; at the top
  // it leaves the page (standalone) or the share (embedded).
  const stepBack = (): boolean => {
    if (!deeper || locked) return false;
    back();
    return true;
  };
  useBackSentinel(stepBack, { keepAddress: true, enabled: !embedded });
  if (backStep) backStep.current = stepBack;

  const openChild = (id: string, name: string, childIsFolder: boolean) => {
    if (childIsFolder) access.show(id, [...path, { id, name }]);
    else access.show(id, path);
  };

  const download = async () => {
    if (!node) return;
    setBusy(true);
    try {
      const { download_url: url } = await shareApi.download(token, ticket, node.id);
      await openExternalUrl(url);
    } catch (failure) {
      setNotice(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };
  const login = () => {
    // The IM host and the desktop shell sign in on their own; a plain browser would land on an
    // IM sign-in that never comes back, so it gets the e-mail card and the save goes on after it.
    if (!isInImWebview() && !desktopShell()) {
      setPicking(false);
      setSigningIn(true);
      return;
    }
    saveReturnHash();
    startLogin().catch((failure: unknown) => setNotice(messageOf(failure)));
  };
  const beginSave = async () => {
    setBusy(true);
    try {
      await authApi.me({ quietUnauthorized: true });
      setPicking(true);
    } catch (failure) {
      if (needsLogin(failure)) login();
      else setNotice(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };
  const saveInto = async (folderId: string) => {
    const name = rootName || node?.name || '分享';
    try {
      const choices = await collectConflicts(folderId, '当前目录', [{ name, kind: rootIsFolder ? 'folder' : 'file' }]);
      const strategy = await conflict.choose(choices);
      if (!strategy) return;
      await shareApi.save(token, { target_parent_id: folderId, conflict_strategy: strategy }, ticket);
      setPicking(false);
      setNotice('已保存到我的文件');
    } catch (failure) {
      if (needsLogin(failure)) login();
      else setNotice(messageOf(failure));
    }
  };
  const copyLink = async () => {
    const link = publicShareUrl(token);
    setNotice((await copyText(link)) ? '链接已复制' : link);
  };

  let head;
  if (deeper && !locked)
    head = (
      <button type="button" className="m-pub-back" onClick={back}>
        返回
      </button>
    );
  else if (embedded)
    head = (
      <button type="button" className="m-pub-back" onClick={onExit}>
        返回列表
      </button>
    );
  else
    head = (
      <>
        <h1 className="m-pub-title">分享</h1>
        <ExitButton />
      </>
    );

  let body;
  if (!data && loading) body = <SkeletonList rows={4} />;
  else if (error) body = <FailState text={error} onRetry={access.retry} />;
  else if (node && locked)
    body = (
      <form
        className="m-pub-lock"
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy && password.trim()) void verify();
        }}
      >
        <div className="m-pub-name">
          <NameText name={node.name} wrap />
        </div>
        <p className="m-pub-hint">需要提取密码才能查看。</p>
        <Field label="提取密码" type="password" value={password} onChange={setPassword} autoComplete="off" />
        <button type="submit" className="m-btn primary block" disabled={busy || !password.trim()}>
          验证
        </button>
      </form>
    );
  else if (node)
    body = (
      <div className="m-pub-body">
        <div className="m-pub-name">
          <NameText name={node.name} wrap />
        </div>
        <p className="m-pub-hint">
          {share?.creator_name ? `${share.creator_name} 分享` : '分享的文件'}。这里不能在线编辑。
        </p>
        {folder ? (
          (data?.children ?? []).length === 0 ? (
            <EmptyState text="文件夹是空的" />
          ) : (
            <ul className="m-pub-rows" aria-label="文件">
              {(data?.children ?? []).map((child) => (
                <li key={child.id}>
                  <button type="button" className="m-pub-row" onClick={() => openChild(child.id, child.name, isFolder(child))}>
                    <FileGlyph node={child} />
                    <span className="m-pub-row-name">
                      <NameText name={child.name} />
                    </span>
                    <span className="m-pub-row-meta">{isFolder(child) ? '文件夹' : formatBytes(child.size ?? 0)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )
        ) : (
          <SharedPreview key={`${node.id}:${data?.preview_url ?? ''}`} node={node} address={data?.preview_url} />
        )}
        <div className="m-pub-actions">
          {canDownload && !folder && (
            <button type="button" className="m-btn primary block" disabled={busy} onClick={() => void download()}>
              下载
            </button>
          )}
          {canDownload && (
            <button type="button" className="m-btn block" disabled={busy} onClick={() => void beginSave()}>
              保存到我的文件
            </button>
          )}
          <button type="button" className="m-btn block" onClick={() => void copyLink()}>
            复制链接
          </button>
          {folder && canDownload && <p className="m-pub-hint">下载整个文件夹需要先保存到我的文件。</p>}
        </div>
      </div>
    );

  return (
    <div className={embedded ? 'm-pub embedded' : 'm-pub'}>
      <header className="m-pub-head">{head}</header>
      <div className="m-pub-scroll" role={embedded ? undefined : 'main'}>
        {body}
      </div>
      {picking && <FolderPicker title="保存到" onClose={() => setPicking(false)} onPick={(id: string) => void saveInto(id)} />}
      {signingIn && (
        <div className="m-pub-login" role="dialog" aria-modal="true" aria-label="登录后保存">
          <button type="button" className="m-pub-back" onClick={() => setSigningIn(false)}>
            返回分享
          </button>
          <Suspense fallback={<SkeletonList rows={4} />}>
            <LoginPage
              onLoggedIn={() => {
                setSigningIn(false);
                void beginSave();
              }}
            />
          </Suspense>
        </div>
      )}
      {conflict.current && <ConflictSheet choices={conflict.current} onAnswer={conflict.answer} />}
      {notice && (
        <div className="m-pub-toast" role="status">
          {notice}
        </div>
      )}
    </div>
  );
}
