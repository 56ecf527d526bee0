// "更新" of the settings page: the running version, a check by hand and the installation, with
// the progress shown here instead of in the window's corner while it runs.

import { useEffect, useState } from 'react';
import { formatRelease, shellFaultText, updateProgressLabel, type UpdateCheck } from '@harbex/core';
import { setUpdateChrome } from '../../../app/update/updateChrome';
import { UpdateProgressLine } from '../../../app/update/UpdateProgressLine';
import { useUpdateProgress } from '../../../app/update/useUpdateProgress';
import type { ShellSettingProps } from './WindowSettings';

type Busy = 'none' | 'check' | 'install';

export function UpdateSetting({ shell, onToast }: ShellSettingProps) {
  const [version, setVersion] = useState('');
  const [offer, setOffer] = useState<UpdateCheck | null>(null);
  const [busy, setBusy] = useState<Busy>('none');
  const [progress, setProgress] = useUpdateProgress();
  const bridge = shell();
  const offered = !!bridge?.checkUpdate && !!bridge.installUpdate;

  useEffect(() => {
    const b = shell();
    if (!b?.checkUpdate || !b.installUpdate || !b.appVersion) return undefined;
    let live = true;
    b.appVersion().then(
      (text) => live && setVersion(typeof text === 'string' ? text : ''),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [shell]);

  // Leaving the view during an installation hands its progress to the corner notice.
  useEffect(() => () => setUpdateChrome({ settings: false }), []);

  if (!offered) return null;

  const check = async () => {
    setBusy('check');
    try {
      const result = await shell()!.checkUpdate!();
      setOffer(result);
      if (!result?.available) onToast('当前已是最新版本', 'ok');
    } catch (failure) {
      onToast(shellFaultText(failure, '暂时无法检查更新'), 'err');
    } finally {
      setBusy('none');
      setProgress(null);
    }
  };

  const install = async () => {
    // Before the call, so that no event of this installation can reach the corner first.
    setUpdateChrome({ settings: true });
    setBusy('install');
    setProgress(null);
    try {
      const message = await shell()!.installUpdate!();
      onToast(typeof message === 'string' && message ? message : '安装包已打开', 'ok');
    } catch (failure) {
      onToast(shellFaultText(failure, '安装包没有打开'), 'err');
    } finally {
      setBusy('none');
      setProgress(null);
      setUpdateChrome({ settings: false });
    }
  };

  const available = !!offer?.available;
  return (
    <section className="settings-group">
      <h3>更新</h3>
      <div className="settings-row">
        <div className="settings-title">当前版本</div>
        <span className="settings-value">{version || '—'}</span>
      </div>
      {offer && !available && (
        <div className="settings-row">
          <div>
            <div className="settings-title">当前已是最新版本</div>
            <div className="settings-desc">有新版本发布时，在这里检查并下载安装。</div>
          </div>
        </div>
      )}
      {offer && available && (
        <div className="settings-row">
          <div className="settings-grow">
            <div className="settings-title">发现新版本 {formatRelease(offer.version, offer.build)}</div>
            <div className="settings-desc">
              {offer.notes || '可以下载安装。已经在本地的文件不会删除。'}
              {offer.force ? ' 这一版需要安装后才能继续使用。' : ''}
            </div>
            {busy === 'install' && <UpdateProgressLine progress={progress} />}
          </div>
        </div>
      )}
      <div className="settings-row">
        <div>
          <div className="settings-title">检查更新</div>
          <div className="settings-desc">有新版本时可以下载并安装。</div>
        </div>
        <div className="settings-actions">
          <button type="button" className="btn" disabled={busy !== 'none'} onClick={() => void check()}>
            {busy === 'check' ? '正在检查' : '检查更新'}
          </button>
          {available && (
            <button type="button" className="btn primary" disabled={busy !== 'none'} onClick={() => void install()}>
              {updateProgressLabel(progress, busy === 'install')}
            </button>
          )}
        </div>
      </div>
    </section>
  );
}
