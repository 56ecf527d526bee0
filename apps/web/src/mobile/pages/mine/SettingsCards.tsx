// "通用" and "通知" of the 我的 tab: the theme kept on this device, and the preferences that
// follow the user (changed at once, corrected by the service's reply).

import { useState } from 'react';
import type { Preferences } from '@harbex/core';
import { useMobile } from '../../frame/MobileContext';
import { readMobileTheme, writeMobileTheme, type MobileTheme } from '../../theme';
import { ActionList, ChevronRightIcon, homePreviewChoices, homePreviewCount, Seg, SwitchRow, type ActionItem } from '../../ui';

type Choice = 'density' | 'sort' | 'concurrency' | 'homePreview';

const THEMES = [
  { id: 'light', label: '浅色' },
  { id: 'dark', label: '深色' },
] as const;

const DENSITIES: readonly { id: NonNullable<Preferences['density']>; label: string }[] = [
  { id: 'comfortable', label: '舒适' },
  { id: 'compact', label: '紧凑' },
];

const SORTS: readonly { id: NonNullable<Preferences['default_sort']>; label: string }[] = [
  { id: 'name', label: '名称' },
  { id: 'size', label: '大小' },
  { id: 'mtime', label: '修改时间' },
];

const CONCURRENCY = Array.from({ length: 8 }, (_, i) => i + 1);

function Row({ label, value, onOpen }: { label: string; value: string; onOpen: () => void }) {
  return (
    <button type="button" className="m-mine-row" onClick={onOpen}>
      <span className="m-mine-row-label">{label}</span>
      <span className="m-mine-row-value">
        {value}
        <ChevronRightIcon size={18} />
      </span>
    </button>
  );
}

export function GeneralCard() {
  const { prefs, patchPrefs, upload, toast } = useMobile();
  const [theme, setTheme] = useState<MobileTheme>(readMobileTheme);
  const [choosing, setChoosing] = useState<Choice | null>(null);
  const patch = (next: Partial<Preferences>) => void patchPrefs(next);

  const chooseTheme = (next: MobileTheme) => {
    writeMobileTheme(next);
    setTheme(next);
    toast(next === 'dark' ? '深色主题' : '浅色主题', 'ok');
  };

  const concurrency = prefs.upload_concurrency ?? 1;
  const sheets: Record<Choice, { title: string; items: ActionItem[] }> = {
    density: { title: '密度', items: DENSITIES.map((d) => ({ key: d.id, label: d.label, onSelect: () => patch({ density: d.id }) })) },
    sort: { title: '默认排序', items: SORTS.map((s) => ({ key: s.id, label: s.label, onSelect: () => patch({ default_sort: s.id }) })) },
    concurrency: {
      title: '上传并发',
      items: CONCURRENCY.map((n) => ({
        key: String(n),
        label: String(n),
        onSelect: () => {
          // Uploads started from now on use it, before the service confirms the preference.
          upload.setConcurrency(n);
          patch({ upload_concurrency: n });
        },
      })),
    },
    homePreview: { title: '常用条数', items: homePreviewChoices().map((n) => ({ key: String(n), label: String(n), onSelect: () => patch({ home_preview: n }) })) },
  };

  return (
    <div className="m-mine-card">
      <div className="m-mine-row">
        <span className="m-mine-row-label">外观</span>
        <Seg value={theme} options={THEMES} onChange={chooseTheme} label="外观" />
      </div>
      <Row label="密度" value={prefs.density === 'compact' ? '紧凑' : '舒适'} onOpen={() => setChoosing('density')} />
      <Row label="默认排序" value={SORTS.find((s) => s.id === prefs.default_sort)?.label ?? '名称'} onOpen={() => setChoosing('sort')} />
      <Row label="上传并发" value={String(concurrency)} onOpen={() => setChoosing('concurrency')} />
      <Row label="常用条数" value={String(homePreviewCount(prefs.home_preview))} onOpen={() => setChoosing('homePreview')} />
      {choosing && <ActionList title={sheets[choosing].title} items={sheets[choosing].items} onClose={() => setChoosing(null)} />}
    </div>
  );
}

export function NoticeCard() {
  const { prefs, patchPrefs } = useMobile();
  return (
    <div className="m-mine-card">
      <SwitchRow label="收到共享时通知" on={prefs.notify_share !== false} onChange={(on) => void patchPrefs({ notify_share: on })} />
      <SwitchRow label="评论与 @ 我时通知" on={prefs.notify_comment !== false} onChange={(on) => void patchPrefs({ notify_comment: on })} />
    </div>
  );
}
