// The phone's view of the name question: one decision for the whole batch between keeping both
// and overwriting; closing the sheet is the answer "none".

import { NameText } from '@harbex/ui';
import { CONFLICT_NO_OVERWRITE, CONFLICT_TEXT, CONFLICT_TITLE, conflictMeta, overwriteAllowed, type ConflictChoice } from '../../../app/upload/conflicts';
import type { ConflictDecision } from '../../../app/upload/useConflictQueue';
import { Sheet } from '../../ui';

export interface ConflictSheetProps {
  choices: readonly ConflictChoice[];
  onAnswer: (decision: ConflictDecision | null) => void;
}

export function ConflictSheet({ choices, onAnswer }: ConflictSheetProps) {
  const allowed = overwriteAllowed(choices);
  return (
    <Sheet title={CONFLICT_TITLE} onClose={() => onAnswer(null)} className="m-conflict">
      <p className="m-conflict-text">{CONFLICT_TEXT}</p>
      <ul className="m-conflict-lines">
        {choices.map((c, i) => (
          <li key={`${c.where}:${c.name}:${i}`}>
            <b>
              <NameText name={c.existing.name} />
            </b>
            <span className="m-conflict-meta">{conflictMeta(c)}</span>
          </li>
        ))}
      </ul>
      {!allowed && <p className="m-conflict-note">{CONFLICT_NO_OVERWRITE}</p>}
      <div className="m-files-buttons">
        <button type="button" className="m-btn" onClick={() => onAnswer(null)}>
          取消
        </button>
        <button type="button" className="m-btn" onClick={() => onAnswer('rename')}>
          名称 +1
        </button>
        <button type="button" className="m-btn primary" disabled={!allowed} onClick={() => onAnswer('overwrite')}>
          覆盖
        </button>
      </div>
    </Sheet>
  );
}
