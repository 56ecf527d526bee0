// "通用": the list preferences that follow the user across devices.

import type { Preferences } from '@harbex/core';
import { Select, Switch } from '@harbex/ui';

export interface PreferenceSectionProps {
  prefs: Preferences;
  onChoose: (patch: Partial<Preferences>) => void;
}

const DENSITIES = [
  { value: 'comfortable', label: '舒适', desc: '行高较大，适合长时间浏览' },
  { value: 'compact', label: '紧凑', desc: '一屏能看到更多文件' },
] as const;

const SORTS: { value: NonNullable<Preferences['default_sort']>; label: string }[] = [
  { value: 'name', label: '名称' },
  { value: 'size', label: '大小' },
  { value: 'mtime', label: '修改时间' },
];

const CONCURRENCY = Array.from({ length: 8 }, (_, i) => ({ value: i + 1, label: `${i + 1} 个文件` }));

export function GeneralSection({ prefs, onChoose }: PreferenceSectionProps) {
  const density = prefs.density ?? 'comfortable';
  return (
    <section className="settings-group">
      <h3>界面与操作</h3>
      <div className="settings-row">
        <div>
          <div className="settings-title">列表密度</div>
          <div className="settings-desc">{DENSITIES.find((d) => d.value === density)?.desc}</div>
        </div>
        <div className="segments" role="radiogroup" aria-label="列表密度">
          {DENSITIES.map((d) => (
            <button
              key={d.value}
              type="button"
              role="radio"
              aria-checked={density === d.value}
              className={`segment${density === d.value ? ' on' : ''}`}
              onClick={() => density !== d.value && onChoose({ density: d.value })}
            >
              {d.label}
            </button>
          ))}
        </div>
      </div>
      <div className="settings-row">
        <div>
          <div className="settings-title">默认排序</div>
          <div className="settings-desc">进入目录时的初始排序</div>
        </div>
        <Select value={prefs.default_sort ?? 'name'} options={SORTS} ariaLabel="默认排序" onChange={(v) => onChoose({ default_sort: v })} />
      </div>
      <div className="settings-row">
        <div>
          <div className="settings-title">同时上传</div>
          <div className="settings-desc">一次可以上传几个文件。大文件建议少选几个</div>
        </div>
        <Select value={prefs.upload_concurrency ?? 3} options={CONCURRENCY} ariaLabel="同时上传" onChange={(v) => onChoose({ upload_concurrency: v })} />
      </div>
    </section>
  );
}

export function NotifySection({ prefs, onChoose }: PreferenceSectionProps) {
  return (
    <section className="settings-group">
      <h3>通知</h3>
      <NotifyRow
        title="收到共享时通知我"
        desc="他人把文件共享给我时，顶栏铃铛显示未读。桌面端也会弹出系统通知"
        on={prefs.notify_share !== false}
        onChange={(on) => onChoose({ notify_share: on })}
      />
      <NotifyRow
        title="评论与 @ 我时通知我"
        desc="我在的文件有新评论，或被 @ 时通知"
        on={prefs.notify_comment !== false}
        onChange={(on) => onChoose({ notify_comment: on })}
      />
    </section>
  );
}

function NotifyRow({ title, desc, on, onChange }: { title: string; desc: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="settings-row">
      <div>
        <div className="settings-title">{title}</div>
        <div className="settings-desc">{desc}</div>
      </div>
      <Switch checked={on} label={title} onChange={onChange} />
    </div>
  );
}
