// One decision for a whole batch between keeping both ("名称 +1") and overwriting ("覆盖"),
// shared by uploads and by saving a received share; the queue of decisions is the app's, the
// dialog is the wide screen's.

import type { ReactNode } from 'react';
import { Modal, NameText } from '@harbex/ui';
import { CONFLICT_NO_OVERWRITE, CONFLICT_TEXT, CONFLICT_TITLE, conflictMeta, overwriteAllowed, type ConflictChoice } from '../../app/upload/conflicts';
import { useConflictQueue, type ConflictDecision } from '../../app/upload/useConflictQueue';

export type { ConflictDecision };

export interface NameConflictHandle {
  choose: (choices: readonly ConflictChoice[]) => Promise<ConflictDecision | null>;
  /** The dialog element for the caller's page. */
  dialog: ReactNode;
}

export function useNameConflict(): NameConflictHandle {
  const { choose, current, answer } = useConflictQueue();
  const dialog = current ? <ConflictDialog choices={current} onAnswer={answer} /> : null;
  return { choose, dialog };
}

function ConflictDialog({ choices, onAnswer }: { choices: readonly ConflictChoice[]; onAnswer: (d: ConflictDecision | null) => void }) {
  const allowed = overwriteAllowed(choices);
  return (
    <Modal
      title={CONFLICT_TITLE}
      raised
      onClose={() => onAnswer(null)}
      footer={
        <>
          <button type="button" className="btn" onClick={() => onAnswer(null)}>
            取消
          </button>
          <button type="button" className="btn" onClick={() => onAnswer('rename')}>
            名称 +1
          </button>
          <button type="button" className="btn primary" disabled={!allowed} onClick={() => onAnswer('overwrite')}>
            覆盖
          </button>
        </>
      }
    >
      <p className="conflict-text">{CONFLICT_TEXT}</p>
      <ul className="conflict-lines">
        {choices.map((c, i) => (
          <li key={`${c.where}:${c.name}:${i}`} className="conflict-line">
            <b>
              <NameText name={c.existing.name} />
            </b>
            <span className="conflict-meta">{conflictMeta(c)}</span>
          </li>
        ))}
      </ul>
      {!allowed && <p className="conflict-note">{CONFLICT_NO_OVERWRITE}</p>}
    </Modal>
  );
}
