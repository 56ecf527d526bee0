// The first-close question (minimise to the tray or quit) for shells whose own message box cannot
// offer both choices; the shell asks for it with an event and handles the close by the answer.

import { useEffect, useState } from 'react';
import { desktopShell, SHELL_EVENT, type CloseAction } from '@harbex/core';
import { Modal } from '@harbex/ui';

export function ClosePrompt() {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    const ask = () => {
      setError('');
      setOpen(true);
    };
    window.addEventListener(SHELL_EVENT.CLOSE_PROMPT, ask);
    return () => window.removeEventListener(SHELL_EVENT.CLOSE_PROMPT, ask);
  }, []);

  if (!open) return null;

  const cancel = () => {
    if (!busy) setOpen(false);
  };

  const choose = async (action: CloseAction) => {
    const shell = desktopShell();
    if (!shell?.setCloseAction || !shell.windowAction) return;
    setBusy(true);
    setError('');
    try {
      await shell.setCloseAction(action);
      setOpen(false);
      await shell.windowAction('close');
    } catch (failure) {
      const message = (failure as { message?: unknown } | null)?.message;
      setError(typeof message === 'string' && message ? message : '没有完成关闭');
      setOpen(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      title="关闭窗口"
      onClose={cancel}
      maskClosable={false}
      className="confirm"
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={cancel}>
            取消
          </button>
          <button type="button" className="btn" disabled={busy} onClick={() => void choose('quit')}>
            退出应用
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void choose('minimize')}>
            最小化到托盘
          </button>
        </>
      }
    >
      <p>关闭窗口时可以最小化到托盘，也可以退出应用。之后可以在「设置 → 通用 → 关闭窗口」里修改。</p>
      {error && <p className="close-prompt-error">{error}</p>}
    </Modal>
  );
}
