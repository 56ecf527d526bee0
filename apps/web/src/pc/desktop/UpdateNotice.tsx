// The installer's progress in the window's corner, while neither the prompt nor the settings page
// shows it. An "open" event leaves by itself after a while; a newer event cancels that, so the
// timer never takes away a later "error". What the settings page shows (its installation's
// progress, then its outcome as a toast) is not kept for later: once that installation ends,
// the corner would otherwise say the same outcome a second time. A prompt closed during a
// download hands its progress over instead, so the corner goes on where the prompt left off.

import { useEffect } from 'react';
import { updateNoticeText, updatePercent } from '@harbex/core';
import { Portal } from '@harbex/ui';
import { updateChrome, useUpdateChrome } from '../../app/update/updateChrome';
import { UpdateBar } from '../../app/update/UpdateProgressLine';
import { useUpdateProgress } from '../../app/update/useUpdateProgress';

export const OPEN_NOTICE_MS = 6000;

export function UpdateNotice() {
  // Decided as each event comes: the settings page's answer can follow its last event before
  // this component has rendered again.
  const [progress, setProgress] = useUpdateProgress(() => updateChrome().settings);
  const chrome = useUpdateChrome();

  useEffect(() => {
    if (chrome.settings && progress) setProgress(null);
  }, [chrome.settings, progress, setProgress]);

  useEffect(() => {
    if (progress?.phase !== 'open') return undefined;
    const timer = setTimeout(() => setProgress(null), OPEN_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [progress, setProgress]);

  if (!progress || chrome.modal || chrome.settings) return null;
  const closable = progress.phase === 'error' || progress.phase === 'open';
  const percent = progress.phase === 'download' || progress.phase === 'verify' ? updatePercent(progress) : null;
  return (
    <Portal>
      <div className={`update-notice${progress.phase === 'error' ? ' error' : ''}`} role="status" aria-live="polite">
        <div className="update-notice-row">
          <span className="update-notice-text">{updateNoticeText(progress)}</span>
          {closable && (
            <button type="button" className="notice-close" onClick={() => setProgress(null)}>
              关闭
            </button>
          )}
        </div>
        {percent !== null && <UpdateBar percent={percent} />}
      </div>
    </Portal>
  );
}
