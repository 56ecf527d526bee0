// "团队空间": the tenant's shared drives the user may see. The only space is entered at once;
// management controls are drawn for space managers only, to avoid buttons that must fail.

import { useEffect, useState } from 'react';
import { messageOf, ROLE_LABEL, spaceApi, spaceQuotaText, type Space } from '@harbex/core';
import { SPACE_ROLE } from '@harbex/shared';
import { ConfirmDialog, NameText, useLatest, useLoader, type ToastKind } from '@harbex/ui';
import { SpaceManageDialog } from './SpaceManageDialog';
import './spaces.css';

const NONE: Space[] = [];

export interface SpacesViewProps {
  onToast: (text: string, kind?: ToastKind) => void;
  onEnter: (space: Space) => void;
  onReady?: (list: Space[]) => void;
  formatBytes: (n: number) => string;
  epoch: number;
  meId?: string;
}

export function SpacesView({ onToast, onEnter, onReady, formatBytes, epoch, meId }: SpacesViewProps) {
  const ready = useLatest(onReady);
  const spaces = useLoader(
    async () => {
      const data = await spaceApi.list(1, 100);
      return Array.isArray(data?.list) ? data.list : NONE;
    },
    [epoch],
    { initial: NONE, onLoaded: (list) => ready.current?.(list), onFailed: () => ready.current?.(NONE) },
  );
  const [managing, setManaging] = useState<Space | null>(null);
  const [dissolving, setDissolving] = useState<Space | null>(null);
  const list = spaces.data;
  const only = !spaces.error && !spaces.loading && list.length === 1 ? list[0] : null;
  const enter = useLatest(onEnter);
  // Nobody should have to press "进入" for the only space.
  useEffect(() => {
    if (only) enter.current(only);
  }, [only, enter]);

  if (!spaces.error && list.length === 1) return null;
  const many = list.length > 1;

  const dissolve = async (space: Space) => {
    try {
      await spaceApi.remove(space.id);
      onToast('空间已解散', 'ok');
      void spaces.reload();
    } catch (error) {
      onToast(messageOf(error), 'err');
    }
  };

  return (
    <div className="spaces-view">
      <p className="spaces-desc">
        默认「团队空间」全员可看、不能上传。管理员另外创建的空间默认不可见，被授权后才会出现在这里。需要上传时请联系租户管理员在<em>管理后台</em>
        开通。占用公共额度，不占个人空间。
      </p>
      <div className="spaces-head">
        <h2>团队空间</h2>
        <span className="badge">{list.length} 个</span>
      </div>
      {spaces.error ? (
        <p className="spaces-error" role="alert">
          {spaces.error}
        </p>
      ) : spaces.loading && list.length === 0 ? (
        <p className="spaces-empty">加载中…</p>
      ) : list.length === 0 ? (
        <div className="spaces-empty">
          <p>本租户还没有团队空间</p>
          <p className="dim">开通租户时应自动创建，请联系平台运营检查</p>
        </div>
      ) : (
        <ul className="spaces-grid" aria-label="团队空间">
          {list.map((s) => (
            <li key={s.id} className="space-card">
              <span className="space-name">
                <NameText name={s.name} />
              </span>
              <span className="space-meta">
                {s.visibility === 0 ? '仅授权可见' : '全员可见'}
                {` · ${s.member_count ?? 0} 位成员 · `}
                {spaceQuotaText(s.quota, formatBytes)}
                {s.my_role ? ` · 我是${ROLE_LABEL[s.my_role]}` : ''}
              </span>
              <span className="space-actions">
                {many && (
                  <button type="button" className="btn primary" onClick={() => onEnter(s)}>
                    进入
                  </button>
                )}
                {s.my_role === SPACE_ROLE.ADMIN && (
                  <button type="button" className="btn" onClick={() => setManaging(s)}>
                    成员与授权
                  </button>
                )}
                {s.my_role === SPACE_ROLE.ADMIN && many && (
                  <button type="button" className="btn danger" onClick={() => setDissolving(s)}>
                    解散
                  </button>
                )}
              </span>
            </li>
          ))}
        </ul>
      )}
      {managing && (
        <SpaceManageDialog
          space={managing}
          formatBytes={formatBytes}
          onToast={onToast}
          onClose={() => setManaging(null)}
          onChanged={() => void spaces.reload()}
          meId={meId}
        />
      )}
      {dissolving && (
        <ConfirmDialog
          title={`解散空间「${dissolving.name}」？`}
          description="空间内的文件会进入回收站（仍占用配额，需清空回收站才会释放），成员关系一并清理。"
          danger
          onCancel={() => setDissolving(null)}
          onConfirm={() => {
            const space = dissolving;
            setDissolving(null);
            void dissolve(space);
          }}
        />
      )}
    </div>
  );
}
