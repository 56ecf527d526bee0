// The settings page: account, general, notification and (when the shell can mount the drive)
// sync sections. Preference choices write through the frame's one store; the shell's own
// settings sit in the general section, each only where the shell offers it.

import { useEffect, useState } from 'react';
import { desktopShell, SHELL_EVENT, type AuthMe, type Preferences } from '@harbex/core';
import type { ToastKind } from '@harbex/ui';
import { SyncView } from '../sync';
import { AccountSection } from './AccountSection';
import { GeneralSection, NotifySection } from './GeneralSection';
import { UpdateSetting } from './UpdateSetting';
import { CloseWindowSetting, StartupSetting } from './WindowSettings';
import './settings.css';

export type SettingsSection = 'account' | 'general' | 'notify' | 'sync';

export interface SettingsViewProps {
  me: AuthMe;
  department?: string | null;
  prefs: Preferences;
  onPatch: (patch: Partial<Preferences>) => Promise<void>;
  onToast: (message: string, tone: ToastKind) => void;
  onMe?: (me: AuthMe) => void;
  editable?: boolean;
  showSync?: boolean;
  onReauthorize?: () => void;
  /** Open on the sync section (the shell's "sync" command). */
  startOnSync?: boolean;
  shell?: () => ReturnType<typeof desktopShell>;
}

const SECTIONS: { key: SettingsSection; label: string; lead: string }[] = [
  { key: 'account', label: '账号', lead: '' },
  { key: 'general', label: '通用', lead: '这些偏好会立刻作用到文件列表。' },
  { key: 'notify', label: '通知', lead: '关闭后不再记新的未读。已经收到的通知还在。' },
  { key: 'sync', label: '同步', lead: '文件会同步到这台电脑上的文件夹。' },
];

export function SettingsView({
  me,
  department,
  prefs,
  onPatch,
  onToast,
  onMe,
  editable = true,
  showSync = false,
  onReauthorize,
  startOnSync = false,
  shell = desktopShell,
}: SettingsViewProps) {
  const [chosen, setChosen] = useState<SettingsSection>(() => (startOnSync ? 'sync' : 'account'));
  const [saving, setSaving] = useState(0);
  const sections = SECTIONS.filter((s) => s.key !== 'sync' || showSync);
  const section = sections.some((s) => s.key === chosen) ? chosen : 'account';

  // Without the sync section the command leaves the user where they are.
  useEffect(() => {
    if (!showSync) return undefined;
    const onCommand = (event: Event) => {
      if ((event as CustomEvent<{ cmd?: string }>).detail?.cmd === 'sync') setChosen('sync');
    };
    window.addEventListener(SHELL_EVENT.COMMAND, onCommand);
    return () => window.removeEventListener(SHELL_EVENT.COMMAND, onCommand);
  }, [showSync]);

  const choose = (patch: Partial<Preferences>) => {
    setSaving((n) => n + 1);
    void onPatch(patch).finally(() => setSaving((n) => n - 1));
  };

  const lead =
    section === 'account'
      ? editable
        ? '昵称和头像只在网页和客户端显示。邮箱用于登录。'
        : '姓名和头像跟随授权账号。要换账号，请重新授权。'
      : SECTIONS.find((s) => s.key === section)!.lead;

  return (
    <div className="settings-page">
      <nav className="settings-nav" aria-label="设置分类">
        {sections.map((s) => (
          <button
            key={s.key}
            type="button"
            className={`settings-nav-item${s.key === section ? ' active' : ''}`}
            aria-current={s.key === section ? 'page' : undefined}
            onClick={() => setChosen(s.key)}
          >
            {s.label}
          </button>
        ))}
        {saving > 0 && <div className="settings-saving">保存中…</div>}
      </nav>
      <div className="settings-body">
        <p className="settings-lead">{lead}</p>
        {section === 'account' && (
          <AccountSection me={me} department={department} editable={editable} onMe={onMe} onToast={onToast} onReauthorize={onReauthorize} />
        )}
        {section === 'general' && (
          <>
            <GeneralSection prefs={prefs} onChoose={choose} />
            <CloseWindowSetting shell={shell} onToast={onToast} />
            <StartupSetting shell={shell} onToast={onToast} />
            <UpdateSetting shell={shell} onToast={onToast} />
          </>
        )}
        {section === 'notify' && <NotifySection prefs={prefs} onChoose={choose} />}
        {section === 'sync' && <SyncView shell={shell} />}
      </div>
    </div>
  );
}
