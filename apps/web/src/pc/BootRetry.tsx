// The overlay over the boot skeleton when signing in did not complete or takes too long.

import { useId } from 'react';
import { pageEnv } from '@harbex/core';
import { retryCopy } from '../app/session/gate';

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
