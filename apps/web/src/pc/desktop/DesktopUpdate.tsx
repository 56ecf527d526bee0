// The page's side of updating the desktop application: the release check at start and again
// once the user's tenant is known, the prompt (closable, or forced), the "later" memory for this
// tab, the installation, and the corner notice that shows the progress when the prompt does not.

import { useEffect, useState } from 'react';
import { desktopShell, formatRelease, shellFaultText, updateLaterKey, updateProgressLabel, type UpdateCheck } from '@harbex/core';
import { Modal } from '@harbex/ui';
import { setUpdateChrome } from '../../app/update/updateChrome';
import { UpdateProgressLine } from '../../app/update/UpdateProgressLine';
import { useUpdateProgress } from '../../app/update/useUpdateProgress';
import { UpdateNotice } from './UpdateNotice';

function postponed(offer: UpdateCheck): boolean {
  try {
    return sessionStorage.getItem(updateLaterKey(offer)) === '1';
  } catch {
    return false;
  }
}

function postpone(offer: UpdateCheck): void {
  try {
    sessionStorage.setItem(updateLaterKey(offer), '1');
  } catch {
    // Without storage the prompt still closes for this page.
  }
}

export function DesktopUpdate({ tenantId }: { tenantId?: string | null }) {
  const [offer, setOffer] = useState<UpdateCheck | null>(null);
  const [later, setLater] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [done, setDone] = useState('');
  const [progress, setProgress] = useUpdateProgress();

  useEffect(() => {
    const shell = desktopShell();
    if (!shell?.checkUpdate) return undefined;
    let current = true;
    void (async () => {
      try {
        if (tenantId && shell.rememberTenant) await shell.rememberTenant(tenantId).catch(() => undefined);
        const check = await shell.checkUpdate!();
        if (!current || !check?.available) return;
        if (!check.force && postponed(check)) return;
        setOffer(check);
        setLater(false);
      } catch {
        // An unreachable service at start must not block the application; settings can check again.
      }
    })();
    return () => {
      current = false;
    };
  }, [tenantId]);

  const forced = !!offer?.force;
  const open = !!offer?.available && (!later || forced);

  useEffect(() => {
    if (!open) return undefined;
    setUpdateChrome({ modal: true });
    return () => setUpdateChrome({ modal: false });
  }, [open]);

  const close = () => {
    if (!offer || forced) return;
    postpone(offer);
    setLater(true);
  };

  const install = async () => {
    const shell = desktopShell();
    if (!shell?.installUpdate) return;
    setBusy(true);
    setError('');
    setDone('');
    setProgress(null);
    try {
      const message = await shell.installUpdate();
      setDone(typeof message === 'string' && message ? message : '安装程序已打开');
    } catch (failure) {
      setError(shellFaultText(failure, '安装包没有打开'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      {open && offer && (
        <Modal
          title={forced ? '需要更新后继续使用' : '发现新版本'}
          onClose={close}
          closable={!forced}
          maskClosable={false}
          className="update-modal"
          footer={
            <>
              {!forced && (
                <button type="button" className="btn" onClick={close}>
                  稍后
                </button>
              )}
              <button type="button" className="btn primary" disabled={busy} onClick={() => void install()}>
                {updateProgressLabel(progress, busy)}
              </button>
            </>
          }
        >
          <p className="update-release">新版本 {formatRelease(offer.version, offer.build)}</p>
          <p className="update-notes">{offer.notes || '可以下载安装。已经在本地的文件不会删除。'}</p>
          {forced && <p className="update-forced">安装完成前不能继续使用。</p>}
          {busy && <UpdateProgressLine progress={progress} />}
          {done && <p className="update-done">{done}</p>}
          {error && <p className="update-error">{error}</p>}
        </Modal>
      )}
      <UpdateNotice />
    </>
  );
}
