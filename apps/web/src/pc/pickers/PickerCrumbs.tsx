// The chain of a picker: every crumb but the open folder cuts the chain after itself.

import { NameText, visibleName } from '@harbex/ui';
import type { FolderCrumb } from './folderRules';

export function PickerCrumbs({ chain, onCut }: { chain: readonly FolderCrumb[]; onCut: (length: number) => void }) {
  return (
    <nav className="crumbs picker-crumbs" aria-label="路径">
      {chain.map((c, i) => (
        <span key={`${c.id}:${i}`} className="picker-crumb">
          {i > 0 && <span className="crumb-sep">/</span>}
          {i === chain.length - 1 ? (
            <span className="crumb current" title={visibleName(c.name)}>
              <NameText name={c.name} />
            </span>
          ) : (
            <button type="button" className="crumb" title={visibleName(c.name)} onClick={() => onCut(i + 1)}>
              <NameText name={c.name} />
            </button>
          )}
        </span>
      ))}
    </nav>
  );
}
