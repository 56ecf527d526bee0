// A folder path as a row of buttons, each leading back to its folder; the last is where we are.

import { NameText } from '@harbex/ui';

export interface Crumb {
  id: string;
  name: string;
}

export function Crumbs({ path, onGo }: { path: readonly Crumb[]; onGo: (index: number) => void }) {
  return (
    <nav className="m-crumbs" aria-label="路径">
      {path.map((crumb, i) => {
        const here = i === path.length - 1;
        return (
          <button key={crumb.id} type="button" className={here ? 'm-crumb current' : 'm-crumb'} aria-current={here ? 'location' : undefined} onClick={() => onGo(i)}>
            <NameText name={crumb.name} />
          </button>
        );
      })}
    </nav>
  );
}
