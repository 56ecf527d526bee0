// The path of a folder: every step but the last leads back to it.
import { Fragment } from 'react';
import { NameText, visibleName } from './nameText';
import type { CrumbItem } from './types';

export interface BreadcrumbProps {
  items: readonly CrumbItem[];
  onNavigate?: (id: string) => void;
}

export function Breadcrumb({ items, onNavigate }: BreadcrumbProps) {
  return (
    <nav className="crumbs" aria-label="路径">
      {items.map((it, i) => {
        const last = i === items.length - 1;
        return (
          <Fragment key={`${it.id}:${i}`}>
            {i > 0 && (
              <span className="crumb-sep" aria-hidden="true">
                /
              </span>
            )}
            {last || !onNavigate ? (
              <span className={`crumb${last ? ' current' : ''}`} aria-current={last ? 'page' : undefined} title={visibleName(it.name)}>
                <NameText name={it.name} />
              </span>
            ) : (
              <button type="button" className="crumb" title={visibleName(it.name)} onClick={() => onNavigate(it.id)}>
                <NameText name={it.name} />
              </button>
            )}
          </Fragment>
        );
      })}
    </nav>
  );
}
