// Where the drive shows in the file manager: three switches, written together, editable only
// when the shell can both read and write them.

import { useEffect, useRef, useState } from 'react';
import type { DesktopShell, ExplorerShellSettings } from '@harbex/core';
import { Switch } from '@harbex/ui';

const ROWS: { key: keyof ExplorerShellSettings; title: string; desc: string }[] = [
  { key: 'sidebar', title: '侧边栏', desc: '在资源管理器左侧显示云盘。' },
  { key: 'drives', title: '设备和驱动器', desc: '在「此电脑」的设备和驱动器中显示云盘。' },
  { key: 'menu', title: '右键菜单', desc: '在文件上显示上传、打开和分享。' },
];

const messageOr = (error: unknown, fallback: string) => {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : fallback;
};

export function ExplorerEntry({ shell }: { shell: () => DesktopShell | null }) {
  const [switches, setSwitches] = useState<ExplorerShellSettings>({ sidebar: true, drives: true, menu: true });
  const [ready, setReady] = useState(false);
  const [error, setError] = useState('');
  const bridge = shell();
  const editable = !!bridge?.explorerShell && !!bridge.setExplorerShell;
  const shellRef = useRef(shell);
  useEffect(() => {
    shellRef.current = shell;
  });

  useEffect(() => {
    const b = shellRef.current();
    if (!b?.explorerShell || !b.setExplorerShell) return undefined;
    let live = true;
    b.explorerShell().then(
      (answer) => {
        if (!live) return;
        setSwitches({ sidebar: answer?.sidebar !== false, drives: answer?.drives !== false, menu: answer?.menu !== false });
        setReady(true);
      },
      (e: unknown) => {
        if (live) setError(messageOr(e, '没有读到这些选项'));
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const change = async (key: keyof ExplorerShellSettings, on: boolean) => {
    const b = shellRef.current();
    if (!b?.setExplorerShell) return;
    const before = switches;
    const next = { ...switches, [key]: on };
    setSwitches(next);
    setError('');
    try {
      await b.setExplorerShell(next.sidebar, next.drives, next.menu);
    } catch (e) {
      setSwitches(before);
      setError(messageOr(e, '这些选项没有改成功'));
    }
  };

  return (
    <section className="settings-group">
      <h3>资源管理器</h3>
      {!editable && <p className="settings-note">请重新打开应用后再修改这些选项。</p>}
      {ROWS.map((row) => (
        <div className="settings-row" key={row.key}>
          <div>
            <div className="settings-title">{row.title}</div>
            <div className="settings-desc">{row.desc}</div>
          </div>
          <Switch checked={switches[row.key]} disabled={!editable || !ready} label={row.title} onChange={(on) => void change(row.key, on)} />
        </div>
      ))}
      {error && <div className="settings-error">{error}</div>}
    </section>
  );
}
