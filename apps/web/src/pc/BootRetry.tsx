// The overlays over the boot skeleton: signing in did not complete or takes too long, or the
// service cannot be reached (the gate checks again by itself).

import { useId } from 'react';
import { pageEnv } from '@harbex/core';
import { retryCopy, UNREACHABLE_COPY } from '../app/session/gate';

export function BootRetry({ imHost, reason, onRetry }: { imHost: boolean; reason: string | null; onRetry: () => void }) {
  const copy = retryCopy(imHost, reason);
  const titleId = useId();
  return (
    <div className="boot-retry-mask">
      <div className="boot-retry" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{copy.title}</h2>
        <p>{copy.body}</p>
        <div className="boot-retry-actions">
          {copy.reauthorize && (
            <button type="button" className="btn primary" onClick={onRetry}>
              重新授权
            </button>
          )}
          <button type="button" className="btn" onClick={() => pageEnv.reload()}>
            刷新页面
          </button>
        </div>
      </div>
    </div>
  );
}

export function BootUnreachable({ onRetry }: { onRetry: () => void }) {
  const titleId = useId();
  return (
    <div className="boot-retry-mask">
      <div className="boot-retry" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{UNREACHABLE_COPY.title}</h2>
        <p>{UNREACHABLE_COPY.body}</p>
        <div className="boot-retry-actions">
          <button type="button" className="btn primary" onClick={onRetry}>
            {UNREACHABLE_COPY.retry}
          </button>
        </div>
      </div>
    </div>
  );
}
