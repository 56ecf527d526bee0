// The main frame drawn as grey shapes of the real controls' sizes, so that nothing jumps when the
// frame arrives; its brand and top bar still move the window while booting.

import type { ReactNode } from 'react';
import { DRAG_REGION_ATTR } from '@harbex/ui';

const NAV_GROUPS = [
  [52, 28, 28, 52, 52],
  [52, 52, 40],
  [28],
];
const ROW_NAMES = [46, 72, 58, 84, 40, 66, 52, 78];

function Bar({ w, h = 12, className = '' }: { w: number | string; h?: number; className?: string }) {
  return <span className={`skel ${className}`} style={{ width: typeof w === 'number' ? `${w}px` : w, height: `${h}px` }} />;
}

export function BootSkeleton({ overlay }: { overlay?: ReactNode }) {
  return (
    <div className="app boot-skeleton" aria-busy={overlay ? undefined : true} aria-label="正在加载">
      <aside className="sidebar">
        <div className="sb-brand" {...{ [DRAG_REGION_ATTR]: 'deep' }}>
          <Bar w={26} h={26} />
          <Bar w={72} h={14} />
        </div>
        <Bar w="100%" h={38} className="skel-upload" />
        <div className="sb-nav">
          {NAV_GROUPS.map((group, gi) => (
            <div className="sb-group" key={gi}>
              {group.map((w, i) => (
                <div className={`sb-item${gi === 0 && i === 0 ? ' active' : ''}`} key={i}>
                  <Bar w={16} h={16} />
                  <Bar w={w} h={12} />
                </div>
              ))}
            </div>
          ))}
          <div className="sb-group">
            <div className="sb-item">
              <Bar w={16} h={16} />
              <Bar w={52} h={12} />
            </div>
          </div>
        </div>
        <div className="sb-storage">
          <Bar w="70%" h={10} />
          <Bar w="100%" h={6} />
        </div>
      </aside>
      <div className="main">
        <header className="topbar" {...{ [DRAG_REGION_ATTR]: '' }}>
          <Bar w={120} h={14} />
          <span className="topbar-gap" />
          <Bar w={30} h={30} />
          <Bar w={30} h={30} />
          <Bar w={48} h={20} />
          <Bar w={30} h={30} />
          <Bar w={28} h={28} className="skel-round" />
        </header>
        <div className="toolbar">
          <Bar w={96} h={30} />
          <Bar w={72} h={30} />
        </div>
        <div className="skel-table">
          <div className="skel-row head">
            <Bar w={14} h={14} />
            <Bar w="20%" h={10} />
            <Bar w={48} h={10} />
            <Bar w={72} h={10} />
            <Bar w={40} h={10} />
          </div>
          {ROW_NAMES.map((pct, i) => (
            <div className="skel-row" key={i}>
              <Bar w={14} h={14} />
              <span className="skel-name">
                <Bar w={`${pct}%`} h={12} />
              </span>
              <Bar w={48} h={10} />
              <Bar w={72} h={10} />
              <Bar w={40} h={10} />
            </div>
          ))}
        </div>
      </div>
      {overlay}
    </div>
  );
}
