// The shares the user sent: copy the link, read the access record, edit, renew, revoke and
// restore. Each action reloads the list from the service.

import { useState } from 'react';
import {
  formatShareAccess,
  formatShareExpire,
  isExpiredShare,
  messageOf,
  shareApi,
  shareExpireTitle,
  sharePageUrl,
  sharePermLabel,
  shareScopeOf,
  shareStatusLabel,
  DAY_MS,
  type Share,
} from '@harbex/core';
import { LinkIcon, ListState, LockIcon, MoreMenu, NameText, useLoader, visibleName, type ToastKind } from '@harbex/ui';
import type { PendingConfirm } from '../../../app/frame/FrameContext';
import { copyShareLink, ShareDialog } from '../../share';
import { ShareAccessDialog } from './ShareAccessDialog';
import { SharesTable } from './SharesTable';

export interface SentSharesProps {
  epoch: number;
  onToast: (text: string, kind?: ToastKind) => void;
  confirm: (pending: PendingConfirm) => void;
  onOpen: (share: Share) => void;
  hasOrg: boolean;
  fileWatermark: boolean;
}

export function SentShares({ epoch, onToast, confirm, onOpen, hasOrg, fileWatermark }: SentSharesProps) {
  const sent = useLoader(async () => (await shareApi.list({ page_size: 100 })).list ?? [], [epoch], { initial: [] as Share[] });
  const [editing, setEditing] = useState<Share | null>(null);
  const [logOf, setLogOf] = useState<Share | null>(null);

  const run = async (call: () => Promise<unknown>, done: string) => {
    try {
      await call();
      onToast(done, 'ok');
    } catch (failure) {
      onToast(messageOf(failure), 'err');
    }
    void sent.reload();
  };

  const revoke = (share: Share) =>
    confirm({
      title: '撤销分享',
      description: `「${share.node_name || share.node_id}」的链接将立即失效，已拿到链接的人也无法再打开。`,
      action: () => run(() => shareApi.revoke(share.id), '已撤销'),
    });

  const shares = sent.data;
  return (
    <>
      <ListState
        loading={sent.loading}
        error={sent.error}
        empty={shares.length === 0}
        emptyText={
          sent.loading ? (
            '加载中…'
          ) : (
            <>
              还没有分享，在文件列表点 <LinkIcon /> 即可生成链接
            </>
          )
        }
      >
        <SharesTable columns={['名称', '范围', '权限', '状态', '访问', '有效期', '操作']}>
          {shares.map((share) => {
            const name = share.node_name || `节点 ${share.node_id}`;
            const scope = shareScopeOf(share);
            const visits = formatShareAccess(share);
            const revoked = share.status === 'revoked';
            return (
              <tr key={share.id} data-share-id={share.id} onClick={() => onOpen(share)} onDoubleClick={() => onOpen(share)}>
                <td className="shares-name" title={`打开「${visibleName(name)}」所在位置`}>
                  <NameText name={name} />
                  {share.password_set && (
                    <span className="lock" role="img" title="需要密码" aria-label="需要密码">
                      <LockIcon />
                    </span>
                  )}
                </td>
                <td title={scope.title}>{scope.text}</td>
                <td>{sharePermLabel(share.perm)}</td>
                <td>{shareStatusLabel(share.status)}</td>
                <td title={visits.title}>{visits.text}</td>
                <td>
                  {isExpiredShare(share) ? (
                    <span className="tag danger" title="已过期">
                      已过期
                    </span>
                  ) : (
                    <span title={shareExpireTitle(share.expire_at)}>{formatShareExpire(share.expire_at)}</span>
                  )}
                </td>
                <td className="shares-actions" onClick={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}>
                  <button type="button" className="btn link" onClick={() => void copyShareLink(sharePageUrl(share), onToast)}>
                    复制链接
                  </button>
                  <button type="button" className="btn link" onClick={() => setLogOf(share)}>
                    访问记录
                  </button>
                  {!revoked && (
                    <button type="button" className="btn link" onClick={() => setEditing(share)}>
                      编辑
                    </button>
                  )}
                  <MoreMenu
                    items={
                      revoked
                        ? [{ key: 'restore', label: '恢复', onSelect: () => void run(() => shareApi.restore(share.id), '已恢复') }]
                        : [
                            {
                              key: 'renew',
                              label: '续期 7 天',
                              onSelect: () => void run(() => shareApi.renew(share.id, { expire_at: new Date(Date.now() + 7 * DAY_MS).toISOString() }), '已续期 7 天'),
                            },
                            { key: 'revoke', label: '撤销', danger: true, onSelect: () => revoke(share) },
                          ]
                    }
                  />
                </td>
              </tr>
            );
          })}
        </SharesTable>
      </ListState>
      {editing && (
        <ShareDialog
          share={editing}
          hasOrg={hasOrg}
          fileWatermark={fileWatermark}
          onClose={() => setEditing(null)}
          onCreated={() => void sent.reload()}
          onToast={onToast}
        />
      )}
      {logOf && <ShareAccessDialog share={logOf} onClose={() => setLogOf(null)} onToast={onToast} />}
    </>
  );
}
