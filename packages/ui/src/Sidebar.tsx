// The navigation sidebar: brand, upload, the page groups, the tags entry and the storage block.
import { useRef, useState } from 'react';
import { AppMark } from './AppMark';
import { NavIcon, UploadIcon } from './icons';
import { badgeText, NAV_GROUPS, NAV_LABELS, type NavKey } from './nav';
import { formatBytes as defaultFormatBytes } from '@harbex/core';
import { QUOTA_STATUS, quotaAllowsUpload } from '@harbex/shared';
import { DRAG_REGION_ATTR } from './shell';
import { TagPopover, type TagPopoverProps } from './TagPopover';

export interface SidebarQuota {
  used: number;
  limit: number;
  status?: number | null;
}

export type NavSignal = 'waiting' | 'done';

type TagProps = Pick<
  TagPopoverProps,
  'tags' | 'activeTag' | 'onOpenTag' | 'onDeleteTag' | 'onCreateTag' | 'showCollab' | 'collabActive' | 'onOpenCollab'
>;

export interface SidebarProps extends Partial<TagProps> {
  current: NavKey;
  onChange: (key: NavKey) => void;
  onUpload?: () => void;
  features?: Readonly<Record<string, boolean>> | null;
  quota?: SidebarQuota | null;
  formatBytes?: (n: number) => string;
  badges?: Partial<Record<NavKey, number>>;
  signals?: Partial<Record<NavKey, NavSignal | null | undefined>>;
  hiddenKeys?: readonly NavKey[];
  productName?: string;
  envLabel?: string;
}

/** The sidebar counts an absent quota status as normal. */
export function canUploadWith(quota: SidebarQuota | null | undefined): boolean {
  return !!quota && quotaAllowsUpload({ limit: quota.limit, status: quota.status ?? QUOTA_STATUS.normal });
}

const SIGNAL_TIPS: Record<NavSignal, string> = { waiting: '知识库回答生成中', done: '知识库有新的回答' };

export function Sidebar(p: SidebarProps) {
  const { current, onChange, formatBytes = defaultFormatBytes, productName = '汀岚云盘', envLabel = '' } = p;
  const [tagsOpen, setTagsOpen] = useState(false);
  const tagsEntry = useRef<HTMLButtonElement>(null);
  const quota = p.quota ?? { used: 0, limit: 0 };
  const status = quota.status ?? QUOTA_STATUS.normal;
  const canUpload = canUploadWith(quota);
  const hidden = new Set(p.hiddenKeys ?? []);

  const groups = NAV_GROUPS.map((g) => ({
    ...g,
    entries: g.entries.filter((e) => !hidden.has(e.key) && (!e.feature || p.features?.[e.feature] === true)),
  })).filter((g) => g.entries.length > 0);

  const storageText =
    status === QUOTA_STATUS.unassigned ? '未分配' : status === QUOTA_STATUS.disabled ? '已停用' : `${formatBytes(quota.used)} / ${formatBytes(quota.limit)}`;
  const pct = quota.limit > 0 ? Math.min(100, Math.round((quota.used / quota.limit) * 100)) : 0;

  return (
    <aside className="sidebar">
      <div className="sb-brand" {...{ [DRAG_REGION_ATTR]: 'deep' }}>
        <span className="sb-logo">
          <AppMark size={16} />
        </span>
        <span className="sb-name">{productName}</span>
        {envLabel !== '' && <span className="chip sb-env">{envLabel}</span>}
      </div>
      {canUpload && p.onUpload && (
        <button type="button" className="btn primary sb-upload" onClick={p.onUpload}>
          <UploadIcon />
          上传
        </button>
      )}
      <nav className="sb-nav" aria-label="导航">
        {groups.map((g, gi) => (
          <div className="sb-group" key={gi}>
            {g.caption && <div className="sb-caption">{g.caption}</div>}
            {g.entries.map(({ key }) => {
              const count = p.badges?.[key] ?? 0;
              const signal = count > 0 ? null : p.signals?.[key];
              return (
                <button
                  type="button"
                  key={key}
                  className={`sb-item${current === key ? ' active' : ''}`}
                  aria-current={current === key ? 'page' : undefined}
                  onClick={() => onChange(key)}
                >
                  <NavIcon name={key} />
                  <span className="sb-label">{NAV_LABELS[key]}</span>
                  {count > 0 && <span className="badge">{badgeText(count)}</span>}
                  {signal && <span className={`signal ${signal}`} role="img" title={SIGNAL_TIPS[signal]} aria-label={SIGNAL_TIPS[signal]} />}
                </button>
              );
            })}
          </div>
        ))}
        <div className="sb-group">
          <button
            type="button"
            ref={tagsEntry}
            className={`sb-item${current === 'tags' ? ' active' : ''}`}
            aria-haspopup="menu"
            aria-expanded={tagsOpen}
            onClick={() => setTagsOpen((o) => !o)}
          >
            <NavIcon name="tags" />
            <span className="sb-label">我的标签</span>
          </button>
        </div>
      </nav>
      {tagsOpen && (
        <TagPopover
          anchor={tagsEntry}
          onClose={() => setTagsOpen(false)}
          tags={p.tags ?? []}
          activeTag={current === 'tags' ? p.activeTag : null}
          onOpenTag={p.onOpenTag}
          onDeleteTag={p.onDeleteTag}
          onCreateTag={p.onCreateTag}
          showCollab={p.showCollab}
          collabActive={p.collabActive}
          onOpenCollab={p.onOpenCollab}
        />
      )}
      <div className={`sb-storage${canUpload && pct >= 90 ? ' full' : ''}`}>
        <div className="sb-storage-text" title={storageText}>
          {storageText}
        </div>
        {canUpload ? (
          <div className="sb-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct} aria-label="已用空间">
            <div className="sb-bar-fill" style={{ width: `${pct}%` }} />
          </div>
        ) : (
          <div className="sb-note">
            {status === QUOTA_STATUS.disabled ? '账号已停用，如需取回文件请联系管理员' : '还没分配到存储空间，请联系管理员开通后才能上传'}
          </div>
        )}
      </div>
    </aside>
  );
}
