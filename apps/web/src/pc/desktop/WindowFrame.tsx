// Wraps the wide-screen interface: marks the document for the macOS shell (room for the system
// window buttons) and for the IM host's web view (no hover there), and in a Windows shell, which
// has no system title bar, draws a caption bar with a drag area and the three window buttons.

import { useEffect, type ReactNode } from 'react';
import { desktopShell, isInImWebview, type WindowAction } from '@harbex/core';
import { DRAG_REGION_ATTR } from '@harbex/ui';

const userAgent = () => (typeof navigator !== 'undefined' ? navigator.userAgent : '');

export function windowsFrame(): boolean {
  return !!desktopShell() && /windows/i.test(userAgent());
}

export function macShell(): boolean {
  return !!desktopShell() && /mac os|macintosh/i.test(userAgent());
}

function act(action: WindowAction) {
  desktopShell()?.windowAction?.(action)?.catch(() => undefined);
}

export function WindowFrame({ children }: { children: ReactNode }) {
  useEffect(() => {
    document.body.classList.toggle('shell-mac', macShell());
    document.body.classList.toggle('im-shell', isInImWebview());
  }, []);

  if (!windowsFrame()) return <>{children}</>;
  return (
    <div className="window-frame">
      <div className="window-caption">
        <div className="caption-drag" {...{ [DRAG_REGION_ATTR]: 'deep' }} />
        <button type="button" aria-label="最小化" title="最小化" onClick={() => act('minimize')}>
          <svg viewBox="0 0 10 10" aria-hidden="true">
            <path d="M0 5h10" />
          </svg>
        </button>
        <button type="button" aria-label="最大化" title="最大化" onClick={() => act('toggle-maximize')}>
          <svg viewBox="0 0 10 10" aria-hidden="true">
            <rect x="0.5" y="0.5" width="9" height="9" />
          </svg>
        </button>
        <button type="button" className="close" aria-label="关闭" title="关闭" onClick={() => act('close')}>
          <svg viewBox="0 0 10 10" aria-hidden="true">
            <path d="M0 0l10 10M10 0L0 10" />
          </svg>
        </button>
      </div>
      <div className="window-body">{children}</div>
    </div>
  );
}
