// What a share link opens, signed in or not: the lock stage while a password is needed, then the
// shared file's preview or the shared folder's rows, download, and saving into the visitor's own
// drive through the save-as picker. Full page with its own header, or embedded in the shares
// section; either way its messages go to a toast stack of its own.

import { useEffect, useState, type MouseEvent } from 'react';
import {
  ApiError,
  authApi,
  clearLocationHash,
  expireLabel,
  formatBytes,
  formatDateTime,
  identityApi,
  isExpiredAt,
  isInImWebview,
  messageOf,
  setProductName,
  shareApi,
  startLogin,
  triggerDownload,
  type Node,
} from '@harbex/core';
import { hasPerm, NODE_TYPE, PERM } from '@harbex/shared';
import { AppMark, FileIcon, NameText, Toasts, useToast, visibleName } from '@harbex/ui';
import { useShareAccess, type Crumb } from '../../app/share/useShareAccess';
import { collectConflicts, SaveCancelled } from '../../app/upload/conflicts';
import { useProductName } from '../../productName';
import { SaveAsDialog } from '../pickers';
import { useNameConflict } from '../upload';
import { extOf, initialOf } from './shareFacts';
import { SharePreview } from './SharePreview';
import './share.css';

export interface ShareAccessScreenProps {
  token: string;
  embedded?: boolean;
  onExit?: () => void;
}

interface SaveJob {
  name: string;
  ids?: string[];
}

const isFolder = (n: Pick<Node, 'node_type'> | null | undefined) => n?.node_type === NODE_TYPE.FOLDER;

export function ShareAccessScreen({ token, embedded = false, onExit }: ShareAccessScreenProps) {
  const access = useShareAccess(token);
  const { data, error, loading, ticket, path, rootName, rootCount } = access;
  const { items: toasts, push: toast } = useToast();
  const conflict = useNameConflict();
  const productName = useProductName();
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState<SaveJob | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());

  useEffect(() => {
    identityApi.options().then((o) => o?.product_name && setProductName(o.product_name), () => undefined);
  }, []);
  useEffect(() => setSelected(new Set()), [access.cwd, token]);

  const share = data?.share;
  const node = data?.node ?? null;
  const locked = !!share?.need_password;
  const allowDownload = hasPerm(share?.perm ?? 0, PERM.DOWNLOAD);
  const canDownload = allowDownload && !locked;
  const folder = isFolder(node);
  const sharer = share?.creator_name || '企业成员';
  const children = data?.children ?? [];
  const nestedFile = !!node && !folder && path.length > 0;
  const exit = () => (onExit ? onExit() : clearLocationHash());
  // The page's own heading; inside the client the frame's heading comes first.
  const Heading = embedded ? 'h2' : 'h1';

  const unlock = async () => {
    setBusy(true);
    try {
      const { share_token: next } = await shareApi.verify(token, password.trim());
      access.unlock(next);
      setPassword('');
    } catch (failure) {
      toast(messageOf(failure), 'err');
    } finally {
      setBusy(false);
    }
  };

  const beginSave = async (job: SaveJob) => {
    setBusy(true);
    try {
      await authApi.me({ quietUnauthorized: true });
      setSaving(job);
    } catch (failure) {
      if (!(failure instanceof ApiError && failure.httpStatus === 401)) toast(messageOf(failure), 'err');
      else if (isInImWebview()) {
        toast('请先登录，登录后可保存到我的文件', 'warn');
        startLogin().catch((e: unknown) => toast(messageOf(e), 'err'));
      } else toast('保存到我的文件需要登录。请使用企业客户端打开此链接。', 'warn');
    } finally {
      setBusy(false);
    }
  };

  const download = async (target?: Node) => {
    const item = target ?? node;
    if (!item) return;
    if (isFolder(item)) {
      void beginSave({ name: rootName || item.name });
      return;
    }
    setBusy(true);
    try {
      const { download_url: url } = await shareApi.download(token, ticket, item.id);
      void triggerDownload(url, item.name).catch((e: unknown) => toast(messageOf(e), 'err'));
    } catch (failure) {
      toast(messageOf(failure), 'err');
    } finally {
      setBusy(false);
    }
  };

  const saveInto = async (job: SaveJob, folderId: string) => {
    const whole = job.name || rootName || node?.name || '分享';
    const items = job.ids
      ? job.ids.map((id) => {
          const row = children.find((c) => c.id === id) ?? (node?.id === id ? node : null);
          return { name: row?.name ?? job.name, kind: isFolder(row) ? ('folder' as const) : ('file' as const) };
        })
      : [{ name: whole, kind: folder ? ('folder' as const) : ('file' as const) }];
    const choices = await collectConflicts(folderId, '当前目录', items);
    const strategy = await conflict.choose(choices);
    if (!strategy) throw new SaveCancelled();
    await shareApi.save(token, { target_parent_id: folderId, node_ids: job.ids, conflict_strategy: strategy }, ticket);
    toast((job.ids?.length ?? 0) > 1 ? '已保存选中的文件' : '已保存到我的文件', 'ok');
    setSelected(new Set());
  };

  const open = (row: Node) => {
    if (isFolder(row)) access.show(row.id, [...path, { id: row.id, name: row.name }]);
    else access.show(row.id, path);
  };
  const cutAt = (i: number) => {
    const next = path.slice(0, i + 1);
    access.show(i === 0 ? null : next[i].id, next);
  };
  const up = () => {
    const last: Crumb | undefined = path[path.length - 1];
    access.show(!last || path.length === 1 ? null : last.id, path);
  };
  const clickRow = (row: Node, e: MouseEvent) => {
    if (!canDownload) return;
    if (e.metaKey || e.ctrlKey) {
      setSelected((s) => {
        const next = new Set(s);
        if (!next.delete(row.id)) next.add(row.id);
        return next;
      });
    } else setSelected(new Set([row.id]));
  };

  const selectedIds = [...selected].filter((id) => children.some((c) => c.id === id));
  const selectionJob = (): SaveJob => {
    if (selectedIds.length === 1) return { name: children.find((c) => c.id === selectedIds[0])?.name ?? '选中的文件', ids: selectedIds };
    return { name: `${selectedIds.length} 个文件`, ids: selectedIds };
  };

  const expired = isExpiredAt(share?.expire_at);
  // The side panel tells what was shared, whichever of its folders or files is shown; a locked
  // folder says nothing of its contents until it is open.
  const sharedFolder = folder || path.length > 0;
  const typeText = sharedFolder ? '文件夹' : extOf(node);
  const sizeText = sharedFolder ? (rootCount === null ? '—' : `${rootCount} 项`) : formatBytes(node?.size ?? 0);
  const folderText = locked ? '文件夹' : `文件夹 · ${children.length} 项`;

  const head = node && (
    <div className="sa-head">
      <FileIcon node={node} size="lg" />
      <div className="sa-head-text">
        <Heading className="sa-title" title={visibleName(node.name)}>
          <NameText name={node.name} wrap />
        </Heading>
        <div className="sa-sub">
          {sharer} 分享 · {folder ? folderText : `${extOf(node)} · ${formatBytes(node.size ?? 0)}`}
          {node.mtime ? ` · 更新于 ${formatDateTime(node.mtime)}` : ''}
        </div>
      </div>
      <div className="sa-head-actions">
        {locked ? (
          <span className="sa-note">输入提取密码后可下载或保存</span>
        ) : !allowDownload ? (
          <span className="sa-note">仅可在线查看，不能下载</span>
        ) : folder ? (
          <>
            {selectedIds.length > 0 && (
              <button type="button" className="btn primary" disabled={busy} onClick={() => void beginSave(selectionJob())}>
                保存选中的文件
              </button>
            )}
            <button
              type="button"
              className={`btn${selectedIds.length === 0 ? ' primary' : ''}`}
              disabled={busy}
              onClick={() => void beginSave({ name: rootName || node.name || '分享' })}
            >
              保存文件夹
            </button>
          </>
        ) : (
          <>
            <button type="button" className="btn primary" disabled={busy} onClick={() => void download()}>
              下载
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => void beginSave({ name: node.name, ids: [node.id] })}>
              保存到我的文件
            </button>
          </>
        )}
      </div>
    </div>
  );

  const lockStage = (
    <form
      className="sa-lock"
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy && password.trim()) void unlock();
      }}
    >
      <div className="sa-lock-mark" aria-hidden="true">
        锁
      </div>
      <Heading>提取后即可查看</Heading>
      <p>分享人设置了提取密码。验证通过后可以预览、下载，或保存到自己的云盘。</p>
      <input className="input" type="password" autoFocus aria-label="提取密码" placeholder="请输入提取密码" value={password} onChange={(e) => setPassword(e.target.value)} />
      <button type="submit" className="btn primary" disabled={busy || !password.trim()}>
        {busy ? '校验中…' : '提取文件'}
      </button>
    </form>
  );

  const allChecked = children.length > 0 && selectedIds.length === children.length;
  const table = (
    <div className="sa-folder">
      <table className="sa-table">
        <thead>
          <tr>
            {canDownload && (
              <th className="sa-check">
                {children.length > 0 && (
                  <input
                    type="checkbox"
                    aria-label="全选"
                    checked={allChecked}
                    ref={(el) => {
                      if (el) el.indeterminate = selectedIds.length > 0 && !allChecked;
                    }}
                    onChange={(e) => setSelected(e.target.checked ? new Set(children.map((c) => c.id)) : new Set())}
                  />
                )}
              </th>
            )}
            <th>名称</th>
            <th>大小</th>
            <th>修改时间</th>
            <th>
              <span className="sr-only">操作</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {children.map((row) => (
            <tr
              key={row.id}
              data-node-id={row.id}
              tabIndex={0}
              className={selected.has(row.id) ? 'on' : ''}
              onClick={(e) => clickRow(row, e)}
              onDoubleClick={() => open(row)}
              onKeyDown={(e) => {
                if (e.target !== e.currentTarget) return;
                if (e.key === 'Enter') open(row);
                // Space picks the row as a click does, so a keyboard user can save a selection.
                if (e.key === ' ' && canDownload) {
                  e.preventDefault();
                  setSelected(new Set([row.id]));
                }
              }}
            >
              {canDownload && (
                <td className="sa-check" onClick={(e) => e.stopPropagation()}>
                  <input
                    type="checkbox"
                    aria-label={`选择 ${visibleName(row.name)}`}
                    checked={selected.has(row.id)}
                    onChange={(e) =>
                      setSelected((s) => {
                        const next = new Set(s);
                        if (e.target.checked) next.add(row.id);
                        else next.delete(row.id);
                        return next;
                      })
                    }
                  />
                </td>
              )}
              <td className="sa-name">
                <FileIcon node={row} size="sm" />
                <span title={visibleName(row.name)}>
                  <NameText name={row.name} />
                </span>
              </td>
              <td>{isFolder(row) ? '文件夹' : formatBytes(row.size ?? 0)}</td>
              <td>{formatDateTime(row.mtime)}</td>
              <td className="sa-row-actions" onClick={(e) => e.stopPropagation()}>
                {canDownload && !isFolder(row) && (
                  <button type="button" className="btn link" disabled={busy} onClick={() => void download(row)}>
                    下载
                  </button>
                )}
                {canDownload && (
                  <button type="button" className="btn link" disabled={busy} onClick={() => void beginSave({ name: row.name, ids: [row.id] })}>
                    转存
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {children.length === 0 && <p className="sa-empty">这个文件夹是空的</p>}
      {canDownload && <p className="sa-note">下载整个文件夹需要先保存到我的文件。</p>}
    </div>
  );

  const crumbs =
    (path.length > 1 || nestedFile) && !locked ? (
      <nav className="sa-crumbs" aria-label="位置">
        {nestedFile ? (
          <button type="button" className="btn link" onClick={up}>
            返回上一级
          </button>
        ) : (
          path.map((c, i) => (
            <span key={c.id}>
              {i > 0 && <span className="sa-sep">/</span>}
              <button type="button" className="btn link" disabled={i === path.length - 1} onClick={() => cutAt(i)}>
                <NameText name={c.name} />
              </button>
            </span>
          ))
        )}
      </nav>
    ) : null;

  let body;
  if (!data && loading) body = <div className="sa-status">正在打开分享…</div>;
  else if (!data && error)
    body = (
      <div className="sa-status" role="alert">
        <Heading>无法打开这个分享</Heading>
        <p>{error}</p>
        <button type="button" className="btn" onClick={access.retry}>
          重试
        </button>
      </div>
    );
  else if (node)
    body = (
      <div className="sa-layout">
        <section className="sa-main">
          {head}
          {error && (
            <div className="sa-status inline" role="alert">
              <p>{error}</p>
              <button type="button" className="btn" onClick={access.retry}>
                重试
              </button>
            </div>
          )}
          {crumbs}
          {locked ? lockStage : folder ? table : <SharePreview key={`${node.id}:${data?.preview_url ?? ''}`} node={node} address={data?.preview_url} />}
          <div className="sa-chips">
            <span className="sa-chip" title={share?.expire_at ? formatDateTime(share.expire_at) : '长期有效'}>
              有效期 · {expireLabel(share?.expire_at)}
            </span>
            <span className="sa-chip">权限 · {allowDownload ? '可预览、可下载' : '仅预览'}</span>
            {!(locked && folder) && <span className="sa-chip">内容 · {folder ? `${children.length} 项` : extOf(node)}</span>}
            <span className="sa-chip">安全 · {share?.watermark ? '预览带水印' : locked ? '需要提取密码' : '无水印'}</span>
          </div>
        </section>
        <aside className="sa-side">
          <div className="sa-sharer">
            <span className="sa-initial" aria-hidden="true">
              {initialOf(share?.creator_name)}
            </span>
            <div>
              <div className="sa-side-caption">分享人</div>
              <div className="sa-sharer-name">{sharer}</div>
              <div className="sa-note">{share?.creator_dept || '企业内部'}</div>
            </div>
          </div>
          <dl className="sa-facts">
            <dt>分享时间</dt>
            <dd>{share?.created_at ? formatDateTime(share.created_at) : '—'}</dd>
            <dt>有效期至</dt>
            <dd>
              {share?.expire_at ? formatDateTime(share.expire_at) : '长期有效'}
              {expired && <span className="tag danger">已过期</span>}
            </dd>
            <dt>文件名称</dt>
            <dd>
              <NameText name={rootName || node.name} wrap />
            </dd>
            <dt>类型</dt>
            <dd>{typeText}</dd>
            <dt>大小</dt>
            <dd>{sizeText}</dd>
          </dl>
          <div className="sa-side-caption">你可以这样处理</div>
          <ol className="sa-steps">
            <li>先核对分享人和文件名称</li>
            <li>有提取密码时，验证后再查看内容</li>
            <li>双击进入文件夹或预览文件，可勾选后保存选中项</li>
            <li>下载整个文件夹请先保存到我的文件</li>
          </ol>
          <p className="sa-note">链接过期或被分享人撤销后会立即失效。请勿把提取密码转发到企业外部。</p>
        </aside>
      </div>
    );

  return (
    <div className={`share-access${embedded ? ' embedded' : ' full'}`}>
      <header className="sa-bar">
        {embedded ? (
          <button type="button" className="btn" onClick={exit}>
            返回
          </button>
        ) : (
          <span className="sa-brand">
            <AppMark size={20} />
            <b>{productName}</b>
            <span className="sa-brand-sub">文件分享</span>
          </span>
        )}
        <span className="sa-tip">请确认分享来源后再下载或保存</span>
        {!embedded && (
          <button type="button" className="btn" onClick={exit}>
            返回云盘
          </button>
        )}
      </header>
      <div className="sa-body" role={embedded ? undefined : 'main'}>
        {body}
      </div>
      {saving && (
        <SaveAsDialog
          fileName={saving.name || rootName || node?.name || '分享'}
          onClose={() => setSaving(null)}
          onSave={(folderId) => saveInto(saving, folderId)}
          onError={(message) => toast(message, 'err')}
        />
      )}
      {conflict.dialog}
      <Toasts items={toasts} />
    </div>
  );
}
