// The cards over the boot skeleton. Signing in did not complete or takes too long: outside the IM
// host only a reload helps; inside it the authorisation can be started again. The service cannot
// be reached: the gate checks again by itself.

import { useId } from 'react';
import { pageEnv } from '@harbex/core';
import { retryCopy, UNREACHABLE_COPY } from '../../app/session/gate';
import { ExitButton } from '../ui';
import './gate.css';

export function RetryCard({ imHost, reason, onRetry }: { imHost: boolean; reason: string | null; onRetry: () => void }) {
  const copy = retryCopy(imHost, reason);
  const titleId = useId();
  return (
    <div className="m-retry-mask">
      <div className="m-retry" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{copy.title}</h2>
        <p>{copy.body}</p>
        <div className="m-retry-btns">
          {copy.reauthorize && (
            <button type="button" className="m-btn primary" onClick={onRetry}>
              重新授权
            </button>
          )}
          <button type="button" className="m-btn" onClick={() => pageEnv.reload()}>
            刷新页面
          </button>
          <ExitButton label="退出" />
        </div>
      </div>
    </div>
  );
}

export function UnreachableCard({ onRetry }: { onRetry: () => void }) {
  const titleId = useId();
  return (
    <div className="m-retry-mask">
      <div className="m-retry" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{UNREACHABLE_COPY.title}</h2>
        <p>{UNREACHABLE_COPY.body}</p>
        <div className="m-retry-btns">
          <button type="button" className="m-btn primary" onClick={onRetry}>
            {UNREACHABLE_COPY.retry}
          </button>
          <ExitButton label="退出" />
        </div>
      </div>
    </div>
  );
}
