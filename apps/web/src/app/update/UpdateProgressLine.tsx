// The installer's progress inside the prompt and the settings page: a bar while the size is
// known, the bytes so far while it is not.

import { formatBytes, updatePercent, type UpdateProgress } from '@harbex/core';

export function UpdateProgressLine({ progress }: { progress: UpdateProgress | null }) {
  if (!progress || progress.phase === 'open' || progress.phase === 'error') return null;
  const percent = updatePercent(progress);
  if (percent === null) {
    if (progress.phase === 'download' && (progress.received ?? 0) > 0) {
      return <p className="update-progress-text">已下载 {formatBytes(progress.received!)}</p>;
    }
    return null;
  }
  return <UpdateBar percent={percent} />;
}

export function UpdateBar({ percent }: { percent: number }) {
  return (
    <div className="update-progress">
      <div className="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div className="progress-fill" style={{ width: `${percent}%` }} />
      </div>
      <span className="update-progress-pct">{percent}%</span>
    </div>
  );
}
