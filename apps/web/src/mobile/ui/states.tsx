// What a list shows instead of rows: nothing yet, a failure with a retry, or placeholder rows.

import type { ReactNode } from 'react';
import { FolderIcon } from './icons';
import { SKELETON_DELAY, useDelayed } from './timing';
import './ui.css';

export interface StateAction {
  label: string;
  onSelect: () => void;
}

export interface EmptyStateProps {
  /** A folder glyph by default. */
  icon?: ReactNode;
  text: ReactNode;
  action?: StateAction;
}

export function EmptyState({ icon, text, action }: EmptyStateProps) {
  return (
    <div className="m-empty">
      <div className="m-empty-icon">{icon ?? <FolderIcon size={44} />}</div>
      <div className="m-empty-text">{text}</div>
      {action && (
        <button type="button" className="m-btn primary m-empty-action" onClick={action.onSelect}>
          {action.label}
        </button>
      )}
    </div>
  );
}

export interface FailStateProps {
  text: ReactNode;
  onRetry: () => void;
}

export function FailState({ text, onRetry }: FailStateProps) {
  return <EmptyState text={text} action={{ label: '重试', onSelect: onRetry }} />;
}

export interface SkeletonListProps {
  rows?: number;
  /** Fast answers never flash the placeholders. */
  delay?: number;
}

export function SkeletonList({ rows = 8, delay = SKELETON_DELAY }: SkeletonListProps) {
  const shown = useDelayed(true, delay);
  if (!shown) return null;
  return (
    <div className="m-skeleton" role="status" aria-busy="true" aria-label="加载中">
      {Array.from({ length: Math.max(0, rows) }, (_, i) => (
        <div key={i} className="m-skeleton-row">
          <span className="m-skeleton-glyph" />
          <span className="m-skeleton-lines">
            <span className="m-skeleton-line" />
            <span className="m-skeleton-line short" />
          </span>
        </div>
      ))}
    </div>
  );
}
