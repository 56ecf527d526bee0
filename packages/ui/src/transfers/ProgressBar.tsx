// The progress bar of a transfer, named after what it measures so that a screen reader says
// whose progress it is.
import { visibleName } from '../nameText';

export function ProgressBar({ value, label, moving }: { value: number; label: string; moving?: boolean }) {
  return (
    <div className={`progress${moving ? ' sheen' : ''}`} role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={value}>
      <div className="progress-fill" style={{ width: `${value}%` }} />
    </div>
  );
}

export const progressLabel = (name: string) => `${visibleName(name)} 的进度`;
