// What the two people pickers share on a phone: the header's 确定, the search field, a row with
// a tick, and the footer of chosen chips.

import type { ReactNode } from 'react';
import { CheckIcon } from '../../ui';

export function ConfirmButton({ onConfirm }: { onConfirm: () => void }) {
  return (
    <button type="button" className="m-pick-ok" onClick={onConfirm}>
      确定
    </button>
  );
}

export function SearchField({ value, placeholder, onChange }: { value: string; placeholder: string; onChange: (text: string) => void }) {
  return (
    <div className="m-pick-search">
      <input type="search" className="m-pick-input" aria-label={placeholder} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

export interface TickRowProps {
  name: string;
  meta: string;
  on: boolean;
  onToggle: () => void;
  /** The row's indent in px. */
  indent?: number;
  labels?: [string, string];
  role?: 'treeitem' | 'listitem';
  /** A caret's width before the name, so that a member lines up under its department's name. */
  caretSpace?: boolean;
}

/** A person: the whole row and its tick toggle the choice. */
export function TickRow({ name, meta, on, onToggle, indent, labels = ['选择', '取消'], role = 'listitem', caretSpace = false }: TickRowProps) {
  return (
    <div role={role} aria-selected={role === 'treeitem' ? on : undefined} className={on ? 'm-pick-row on' : 'm-pick-row'} style={indent === undefined ? undefined : { paddingLeft: indent }} onClick={onToggle}>
      {caretSpace && <span className="m-caret" aria-hidden="true" />}
      <span className="m-pick-main">
        <span className="m-pick-name">{name}</span>
        <span className="m-pick-meta">{meta}</span>
      </span>
      <Tick on={on} label={on ? labels[1] : labels[0]} onToggle={onToggle} />
    </div>
  );
}

export function Tick({ on, label, onToggle }: { on: boolean; label: string; onToggle: () => void }) {
  return (
    <button
      type="button"
      className={on ? 'm-tick on' : 'm-tick'}
      aria-label={label}
      aria-pressed={on}
      onClick={(event) => {
        event.stopPropagation();
        onToggle();
      }}
    >
      {on && <CheckIcon />}
    </button>
  );
}

export interface Chip {
  key: string;
  label: string;
  onRemove: () => void;
}

export function ChosenFooter({ chips, summary }: { chips: readonly Chip[]; summary: ReactNode }) {
  return (
    <footer className="m-pick-foot">
      {chips.length > 0 && (
        <div className="m-pick-chips" role="group" aria-label="已选">
          {chips.map((chip) => (
            <button key={chip.key} type="button" className="m-pick-chip" aria-label={`移除 ${chip.label}`} onClick={chip.onRemove}>
              {chip.label} ×
            </button>
          ))}
        </div>
      )}
      <div className="m-pick-count">{summary}</div>
    </footer>
  );
}

export function PickNote({ children }: { children: ReactNode }) {
  return <p className="m-pick-note">{children}</p>;
}
