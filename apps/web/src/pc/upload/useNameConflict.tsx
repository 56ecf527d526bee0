// One decision for a whole batch between keeping both ("名称 +1") and overwriting ("覆盖"),
// shared by uploads and by saving a received share. Decisions asked while one is open wait their
// turn, so every caller gets its own answer.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { formatBytes, formatDateTime } from '@harbex/core';
import { NODE_TYPE } from '@harbex/shared';
import { Modal } from '@harbex/ui';
import { overwriteAllowed, type ConflictChoice } from '../../app/upload/conflicts';

/** "reject" is never chosen here. */
export type ConflictDecision = 'rename' | 'overwrite';

interface Pending {
  choices: readonly ConflictChoice[];
  resolve: (decision: ConflictDecision | null) => void;
}

export interface NameConflictHandle {
  choose: (choices: readonly ConflictChoice[]) => Promise<ConflictDecision | null>;
  /** The dialog element for the caller's page. */
  dialog: ReactNode;
}

export function useNameConflict(): NameConflictHandle {
  const queue = useRef<Pending[]>([]);
  const [current, setCurrent] = useState<Pending | null>(null);

  useEffect(() => {
    const waiting = queue.current;
    // Whoever still waits when the page goes gets "none" rather than a promise that never settles.
    return () => {
      for (const p of waiting.splice(0)) p.resolve(null);
    };
  }, []);

  const choose = useCallback((choices: readonly ConflictChoice[]) => {
    if (choices.length === 0) return Promise.resolve<ConflictDecision | null>('rename');
    return new Promise<ConflictDecision | null>((resolve) => {
      queue.current.push({ choices, resolve });
      setCurrent((shown) => shown ?? queue.current[0]);
    });
  }, []);

  const answer = (decision: ConflictDecision | null) => {
    const done = queue.current.shift();
    done?.resolve(decision);
    setCurrent(queue.current[0] ?? null);
  };

  const dialog = current ? <ConflictDialog choices={current.choices} onAnswer={answer} /> : null;
  return { choose, dialog };
}

function ConflictDialog({ choices, onAnswer }: { choices: readonly ConflictChoice[]; onAnswer: (d: ConflictDecision | null) => void }) {
  const allowed = overwriteAllowed(choices);
  return (
    <Modal
      title="发现同名文件"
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
      <p className="conflict-text">目标位置已有同名项。名称 +1 会保留两边；覆盖会用新文件替换同名文件，旧内容进入历史版本。</p>
      <ul className="conflict-lines">
        {choices.map((c, i) => (
          <li key={`${c.where}:${c.name}:${i}`} className="conflict-line">
            <b>{c.existing.name}</b>
            <span className="conflict-meta">
              {c.where ? `位置：${c.where} · ` : ''}
              {c.existing.node_type === NODE_TYPE.FOLDER ? '文件夹' : formatBytes(c.existing.size)}
              {' · '}
              {formatDateTime(c.existing.mtime)}
            </span>
          </li>
        ))}
      </ul>
      {!allowed && <p className="conflict-note">同名项里有文件夹，或文件和文件夹重名，不能覆盖，请选名称 +1。</p>}
    </Modal>
  );
}
