// The three states every list shares before it has rows to draw: loading, failed (with a retry
// when the owner offers one) and empty. With rows it draws its children.

import type { ReactNode } from 'react';
import { WarnMark } from '../icons';

export interface ListStateProps {
  loading?: boolean;
  error?: string | null;
  onRetry?: () => void;
  /** Shown when not loading, without an error, and `empty` holds. */
  empty?: boolean;
  emptyText?: ReactNode;
  /** The busy placeholder's name for assistive technology. */
  loadingLabel?: string;
  children?: ReactNode;
}

export function ListState({ loading = false, error, onRetry, empty = false, emptyText, loadingLabel = '正在加载', children }: ListStateProps) {
  if (error) {
    return (
      <div className="file-empty" role="alert">
        <div className="empty-mark" aria-hidden="true">
          <WarnMark />
        </div>
        <div className="empty-text">{error}</div>
        {onRetry && (
          <button type="button" className="btn" onClick={onRetry}>
            重试
          </button>
        )}
      </div>
    );
  }
  if (loading && empty) return <div className="file-waiting" role="status" aria-busy="true" aria-label={loadingLabel} />;
  if (empty && emptyText !== undefined) {
    return (
      <div className="file-empty">
        <div className="empty-text">{emptyText}</div>
      </div>
    );
  }
  return <>{children}</>;
}
