// Grey placeholder rows and cards for a slow first load.
import type { ViewMode } from '../types';

const ROWS = Array.from({ length: 18 }, (_, i) => i);

export function ListSkeleton({ mode }: { mode: ViewMode }) {
  if (mode === 'grid') {
    return (
      <div className="file-grid skeleton" role="status" aria-busy="true" aria-label="正在加载">
        {ROWS.map((i) => (
          <div key={i} className="card skel-card">
            <div className="skel skel-icon" />
            <div className="skel skel-line" style={{ width: `${48 + (i % 4) * 12}%` }} />
          </div>
        ))}
      </div>
    );
  }
  return (
    <div className="file-table skeleton" role="status" aria-busy="true" aria-label="正在加载">
      <div className="skel-head">
        {Array.from({ length: 5 }, (_, i) => (
          <div key={i} className="skel skel-cell" />
        ))}
      </div>
      {ROWS.map((i) => (
        <div key={i} className="skel-row">
          <div className="skel skel-check" />
          <div className="skel skel-icon-sm" />
          <div className="skel skel-name" style={{ width: `${36 + (i % 5) * 9}%` }} />
          <div className="skel skel-meta" />
        </div>
      ))}
    </div>
  );
}
