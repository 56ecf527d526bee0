// The desktop shell's own settings: what closing the window does, and starting with the system
// (Windows hosts only). Each group shows only when the shell offers both of its calls; its control
// shows once its value was read.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { shellFaultText, type CloseAction, type DesktopShell } from '@harbex/core';
import { Select, Switch, type ToastKind } from '@harbex/ui';

export interface ShellSettingProps {
  shell: () => DesktopShell | null;
  onToast: (message: string, tone: ToastKind) => void;
}

const onWindows = () => /windows/i.test(navigator.userAgent);
// Windows and the Linux desktops keep a running application in the tray; macOS in the Dock.
const trayDesktop = () => onWindows() || /linux/i.test(navigator.userAgent);

/**
 * One shell setting read when the group mounts: the start value until the shell answered, the
 * answer when `accept` takes it; `shown` once the read ended either way. `read` gives no call
 * when the shell does not offer the group, which then stays hidden.
 */
function useShellSetting<T>(
  shell: () => DesktopShell | null,
  read: (b: DesktopShell) => (() => Promise<unknown>) | null,
  start: T,
  accept: (answer: unknown) => T | null,
) {
  const [value, setValue] = useState<T>(start);
  const [shown, setShown] = useState(false);
  const latest = useRef({ read, accept });
  useEffect(() => {
    const bridge = shell();
    const call = bridge && latest.current.read(bridge);
    if (!call) return undefined;
    let live = true;
    call()
      .then(
        (answer) => {
          const taken = latest.current.accept(answer);
          if (live && taken !== null) setValue(taken);
        },
        () => undefined,
      )
      .finally(() => live && setShown(true));
    return () => {
      live = false;
    };
  }, [shell]);
  return { value, setValue, shown };
}

/**
 * A group's control, kept in its place but unseen and out of reach until its value was read. The
 * group itself is drawn at once: were it to appear only with the answer, every group below it
 * (检查更新 among them) would jump down under a pointer already on its way there.
 */
function ReadControl({ shown, children }: { shown: boolean; children: ReactNode }) {
  return (
    <div className={`settings-control${shown ? '' : ' unread'}`} aria-hidden={shown ? undefined : true}>
      {children}
    </div>
  );
}

const CLOSE_OPTIONS: { value: CloseAction; label: string }[] = [
  { value: 'minimize', label: '最小化' },
  { value: 'quit', label: '退出应用' },
];

export function CloseWindowSetting({ shell, onToast }: ShellSettingProps) {
  const bridge = shell();
  const offered = !!bridge?.closeAction && !!bridge.setCloseAction;
  const { value, setValue, shown } = useShellSetting<CloseAction>(
    shell,
    (b) => (b.closeAction && b.setCloseAction ? () => b.closeAction!() : null),
    onWindows() ? 'minimize' : 'quit',
    (answer) => (answer === 'minimize' || answer === 'quit' ? answer : null),
  );

  if (!offered) return null;

  const choose = async (next: CloseAction) => {
    const before = value;
    setValue(next);
    try {
      await shell()!.setCloseAction!(next);
    } catch (failure) {
      setValue(before);
      onToast(shellFaultText(failure, '保存失败'), 'err');
    }
  };

  return (
    <section className="settings-group">
      <h3>窗口</h3>
      <div className="settings-row">
        <div>
          <div className="settings-title">关闭窗口</div>
          <div className="settings-desc">{trayDesktop() ? '收进托盘后，同步继续。退出会关闭应用。' : '收进程序坞后，同步继续。退出会关闭应用。'}</div>
        </div>
        <ReadControl shown={shown}>
          <Select value={value} options={CLOSE_OPTIONS} ariaLabel={shown ? '关闭窗口' : undefined} disabled={!shown} onChange={(v) => void choose(v)} />
        </ReadControl>
      </div>
    </section>
  );
}

export function StartupSetting({ shell, onToast }: ShellSettingProps) {
  const bridge = shell();
  const offered = onWindows() && !!bridge?.autostart && !!bridge.setAutostart;
  const { value: on, setValue: setOn, shown } = useShellSetting<boolean>(
    shell,
    (b) => (onWindows() && b.autostart && b.setAutostart ? () => b.autostart!() : null),
    true,
    (answer) => answer === true,
  );

  if (!offered) return null;

  const toggle = async (next: boolean) => {
    setOn(next);
    try {
      await shell()!.setAutostart!(next);
    } catch (failure) {
      setOn(!next);
      onToast(shellFaultText(failure, '保存失败'), 'err');
    }
  };

  return (
    <section className="settings-group">
      <h3>启动</h3>
      <div className="settings-row">
        <div>
          <div className="settings-title">开机自动启动</div>
          <div className="settings-desc">开机后自动打开，资源管理器里的文件才能直接使用。关掉后需要自己打开应用。</div>
        </div>
        <ReadControl shown={shown}>
          <Switch checked={on} label={shown ? '开机自动启动' : undefined} disabled={!shown} onChange={(next) => void toggle(next)} />
        </ReadControl>
      </div>
    </section>
  );
}
