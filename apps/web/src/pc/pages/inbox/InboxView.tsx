// The shares other people sent to the user ("我收到的"): open one inside the client, download it
// or save it into the user's own drive. A password asked here serves only the action at hand.

import { useState } from 'react';
import {
  formatDateTime,
  formatRelative,
  isDownloadCancelled,
  isExpiredAt,
  messageOf,
  shareApi,
  triggerDownload,
  type ShareInboxItem,
  type ShareInboxListData,
} from '@harbex/core';
import { hasPerm, NODE_TYPE, PERM } from '@harbex/shared';
import { ListState, NameText, useLoader, type ToastKind } from '@harbex/ui';
import { collectConflicts, SaveCancelled } from '../../../app/upload/conflicts';
import { SaveAsDialog } from '../../pickers';
import { useNameConflict } from '../../upload';
import { SharesTable } from '../shares/SharesTable';
import { InboxPasswordDialog } from './InboxPasswordDialog';
import './inbox.css';

export interface InboxViewProps {
  onToast: (text: string, kind?: ToastKind) => void;
  epoch: number;
  onUnreadChange?: (count: number) => void;
  onOpenShare?: (token: string) => void;
}

type Act = 'download' | 'save';

export function inboxStatus(item: Pick<ShareInboxItem, 'status' | 'expire_at'>, now: number = Date.now()): string {
  if (item.status === 'revoked') return '已撤销';
  if (item.status === 'expired' || isExpiredAt(item.expire_at, now)) return '已过期';
  return '生效中';
}

const EMPTY: ShareInboxListData = { list: [], total: 0, has_more: false, unread_count: 0 } as ShareInboxListData;

export function InboxView({ onToast, epoch, onUnreadChange, onOpenShare }: InboxViewProps) {
  const inbox = useLoader(() => shareApi.inbox({ page_size: 100 }), [epoch], {
    initial: EMPTY,
    onLoaded: (data) => onUnreadChange?.(data.unread_count ?? 0),
  });
  const [busy, setBusy] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ item: ShareInboxItem; act: Act } | null>(null);
  const [verifying, setVerifying] = useState(false);
  const [saving, setSaving] = useState<{ token: string; ticket: string | null; name: string; folder: boolean } | null>(null);
  const conflict = useNameConflict();
  const items = inbox.data.list ?? [];
  const unread = inbox.data.unread_count ?? 0;

  const markRead = async (item: ShareInboxItem) => {
    if (item.read) return;
    await shareApi.read(item.share_id);
    const next = Math.max(0, unread - 1);
    inbox.update((d) => ({ ...d, unread_count: next, list: d.list.map((x) => (x.share_id === item.share_id ? { ...x, read: true } : x)) }));
    onUnreadChange?.(next);
  };

  const run = async (item: ShareInboxItem, work: () => Promise<void>) => {
    if (busy) return;
    setBusy(item.share_id);
    try {
      await work();
    } catch (failure) {
      onToast(messageOf(failure), 'err');
    } finally {
      setBusy(null);
    }
  };

  const refuseGone = (item: ShareInboxItem): boolean => {
    const status = inboxStatus(item);
    if (status === '生效中') return false;
    onToast(status === '已撤销' ? '分享已撤销' : '分享已过期', 'warn');
    return true;
  };

  const open = (item: ShareInboxItem) =>
    void run(item, async () => {
      if (refuseGone(item)) return;
      await markRead(item);
      const share = await shareApi.get(item.share_id);
      if (onOpenShare) onOpenShare(share.token);
      else location.hash = `#/s/${share.token}`;
    });

  const act = (item: ShareInboxItem, what: Act, password?: string) =>
    void run(item, async () => {
      if (refuseGone(item)) return;
      if (!hasPerm(item.perm, PERM.DOWNLOAD)) {
        onToast(what === 'save' ? '该分享不允许保存' : '该分享不允许下载', 'warn');
        return;
      }
      const share = await shareApi.get(item.share_id);
      let ticket: string | null = null;
      if (share.password_set) {
        if (!password) {
          setAsking({ item, act: what });
          return;
        }
        setVerifying(true);
        try {
          ticket = (await shareApi.verify(share.token, password)).share_token;
        } finally {
          setVerifying(false);
        }
      }
      const reply = await shareApi.access(share.token, ticket);
      if (reply.share?.need_password) {
        setAsking({ item, act: what });
        onToast('请输入提取密码', 'warn');
        return;
      }
      setAsking(null);
      const name = reply.node?.name || item.node_name || '文件';
      const folder = reply.node?.node_type === NODE_TYPE.FOLDER;
      if (what === 'save' || folder) {
        setSaving({ token: share.token, ticket, name, folder });
        return;
      }
      const { download_url: url } = await shareApi.download(share.token, ticket, reply.node.id);
      try {
        await triggerDownload(url, name);
        onToast('已开始下载', 'ok');
      } catch (failure) {
        if (!isDownloadCancelled(failure)) throw failure;
      }
    });

  const saveInto = async (folderId: string) => {
    const job = saving!;
    const choices = await collectConflicts(folderId, '当前目录', [{ name: job.name, kind: job.folder ? 'folder' : 'file' }]);
    const strategy = await conflict.choose(choices);
    if (!strategy) throw new SaveCancelled();
    await shareApi.save(job.token, { target_parent_id: folderId, conflict_strategy: strategy }, job.ticket);
    onToast('已另存到我的文件', 'ok');
  };

  if (inbox.error) return <ListState error={inbox.error} />;
  return (
    <div className="inbox">
      <ListState loading={inbox.loading} empty={items.length === 0} emptyText={inbox.loading ? '加载中…' : '还没有人把内容共享给你'}>
        <SharesTable columns={['内容', '来自', '状态', '时间', '操作']}>
          {items.map((item) => {
            const mine = busy === item.share_id;
            return (
              <tr key={item.share_id} data-share-id={item.share_id} className={item.read ? '' : 'unread'} onClick={() => open(item)}>
                <td className="shares-name">
                  {!item.read && <span className="dot" role="img" title="未读" aria-label="未读" />}
                  <NameText name={item.node_name || `节点 ${item.node_id}`} />
                </td>
                <td>{item.sender_name || `用户 ${item.sender_id ?? ''}`}</td>
                <td>{inboxStatus(item)}</td>
                <td title={formatDateTime(item.created_at)}>{formatRelative(item.created_at)}</td>
                <td className="shares-actions" onClick={(e) => e.stopPropagation()}>
                  <button type="button" className="btn link" disabled={mine} onClick={() => act(item, 'download')}>
                    下载
                  </button>
                  <button type="button" className="btn link" disabled={mine} onClick={() => act(item, 'save')}>
                    保存到我的文档
                  </button>
                  <button
                    type="button"
                    className="btn link"
                    disabled={mine || item.read}
                    onClick={() => void run(item, () => markRead(item))}
                  >
                    {item.read ? '已读' : '标为已读'}
                  </button>
                </td>
              </tr>
            );
          })}
        </SharesTable>
      </ListState>
      {asking && (
        <InboxPasswordDialog
          busy={verifying}
          onCancel={() => setAsking(null)}
          onSubmit={(password) => act(asking.item, asking.act, password)}
        />
      )}
      {saving && <SaveAsDialog fileName={saving.name} onClose={() => setSaving(null)} onSave={saveInto} onError={(m) => onToast(m, 'err')} />}
      {conflict.dialog}
    </div>
  );
}
