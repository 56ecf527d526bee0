// The phone's frame drawn as grey shapes while the session is checked: a header with a title
// placeholder and the exit button, eight rows and a tab bar of four tabs. The retry card lies
// over it when signing in did not complete or takes too long.

import type { ReactNode } from 'react';
import { ExitButton } from '../ui';
import './gate.css';

const ROWS = [62, 78, 54, 70, 48, 82, 58, 66];

export function BootSkeleton({ overlay }: { overlay?: ReactNode }) {
  return (
    <div className="m-boot" aria-busy={overlay ? undefined : true} aria-label="正在加载">
      <header className="m-head">
        <span className="m-boot-bar title" />
        <span className="m-head-gap" />
        <ExitButton />
      </header>
      <div className="m-boot-rows">
        {ROWS.map((width, i) => (
          <div className="m-boot-row" key={i}>
            <span className="m-boot-bar glyph" />
            <span className="m-boot-lines">
              <span className="m-boot-bar" style={{ width: `${width}%` }} />
              <span className="m-boot-bar short" />
            </span>
          </div>
        ))}
      </div>
      <nav className="m-tabbar m-boot-tabs" aria-hidden="true">
        {[0, 1, 2, 3].map((i) => (
          <span className="m-boot-tab" key={i}>
            <span className="m-boot-bar dot" />
            <span className="m-boot-bar label" />
          </span>
        ))}
      </nav>
      {overlay}
    </div>
  );
}
