// Leaving the cloud drive inside the IM client: the web view has no close control of its own.
// Inside the mobile frame the frame's confirmation asks; elsewhere (sign-in, a public share) the
// button brings its own.

import { useContext, useState } from 'react';
import { closeImApp, isInImWebview } from '@harbex/core';
import { MobileContext } from '../frame/MobileContext';
import { ExitIcon } from './icons';
import { Sheet } from './Sheet';
import './ui.css';

export const EXIT_TITLE = '退出云盘';
export const EXIT_BODY = '确定退出当前应用？';

export interface ExitButtonProps {
  /** A ghost button with this text instead of the icon. */
  label?: string;
}

export function ExitButton({ label }: ExitButtonProps) {
  const mobile = useContext(MobileContext);
  const [asking, setAsking] = useState(false);
  if (!isInImWebview()) return null;

  const leave = () => {
    closeImApp();
  };
  const ask = () => {
    if (!mobile) {
      setAsking(true);
      return;
    }
    void mobile.confirm(EXIT_TITLE, EXIT_BODY, '退出').then((ok) => {
      if (ok) leave();
    });
  };

  return (
    <>
      {label ? (
        <button type="button" className="m-ghost-btn" onClick={ask}>
          {label}
        </button>
      ) : (
        <button type="button" className="m-icon-btn" aria-label="退出" title="退出" onClick={ask}>
          <ExitIcon />
        </button>
      )}
      {asking && (
        <Sheet title={EXIT_TITLE} onClose={() => setAsking(false)} className="m-confirm">
          <p className="m-confirm-body">{EXIT_BODY}</p>
          <div className="m-confirm-btns">
            <button type="button" className="m-btn" onClick={() => setAsking(false)}>
              取消
            </button>
            <button
              type="button"
              className="m-btn primary"
              onClick={() => {
                setAsking(false);
                leave();
              }}
            >
              退出
            </button>
          </div>
        </Sheet>
      )}
    </>
  );
}
