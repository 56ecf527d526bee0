// The storage used against the user's limit.

import { formatBytes, type AuthMe } from '@harbex/core';
import { QUOTA_STATUS } from '@harbex/shared';

/** Whole percent of the limit used, never above 100; null while no quota is assigned. */
export function quotaPercent(quota: AuthMe['quota'] | undefined): number | null {
  const limit = quota?.limit ?? 0;
  if (!quota || limit <= 0 || quota.status === QUOTA_STATUS.unassigned) return null;
  return Math.min(100, Math.round(((quota.used ?? 0) / limit) * 100));
}

export function QuotaCard({ quota }: { quota: AuthMe['quota'] | undefined }) {
  const percent = quotaPercent(quota);
  return (
    <div className="m-mine-card m-quota">
      {percent === null ? (
        <p className="m-quota-none">尚未分配额度，当前不能上传</p>
      ) : (
        <>
          <div className="m-quota-bar" role="progressbar" aria-label="已用空间" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
            <span className="m-quota-fill" style={{ width: `${percent}%` }} />
          </div>
          <p className="m-quota-text">
            <b>{formatBytes(quota?.used ?? 0)}</b> {`/ ${formatBytes(quota?.limit ?? 0)}`}
          </p>
        </>
      )}
      <p className="m-mine-note">回收站和历史版本计入占用</p>
    </div>
  );
}
