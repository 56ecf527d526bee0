// The inline name editor of a list row. Invalid names never reach the caller; a failed save
// keeps the field open so that the user can correct the name.
import { useEffect, useRef, useState } from 'react';
import type { FileNode, ToastKind } from '../types';
import { OWN_PRESS } from './marks';
import { checkRename, hasForbiddenChar, NAME_ILLEGAL, splitForRename } from './renameRules';

export interface RenameFieldProps<N extends FileNode> {
  node: N;
  onCommit: (node: N, name: string) => Promise<unknown>;
  onNotice?: (text: string, kind: ToastKind) => void;
  /** The field is done (saved, unchanged or cancelled). */
  onDone: () => void;
}

export function RenameField<N extends FileNode>({ node, onCommit, onNotice, onDone }: RenameFieldProps<N>) {
  const [{ stem: initial, suffix }] = useState(() => splitForRename(node));
  const [stem, setStem] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const closing = useRef(false);
  const illegalShown = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const refocus = (later: boolean) => {
    // Leaving the field moves the focus on after the blur; take it back once that is done.
    if (later) setTimeout(() => input.current?.focus(), 0);
    else input.current?.focus();
  };

  const noteIllegal = (text: string) => {
    if (hasForbiddenChar(text)) {
      if (!illegalShown.current) onNotice?.(NAME_ILLEGAL, 'warn');
      illegalShown.current = true;
    } else {
      illegalShown.current = false;
    }
  };

  // Ended from the keyboard, the field hands the focus to its row instead of dropping it on the
  // page; its own blur then finds it closing.
  const toRow = (fromBlur: boolean) => {
    if (!fromBlur) input.current?.closest<HTMLElement>('[data-node-id]')?.focus({ preventScroll: true });
  };

  const save = async (fromBlur: boolean) => {
    if (closing.current) return;
    const check = checkRename(stem, suffix);
    if (!check.ok) {
      if (check.warning === NAME_ILLEGAL) noteIllegal(stem);
      else onNotice?.(check.warning, 'warn');
      refocus(fromBlur);
      return;
    }
    closing.current = true;
    if (check.name === node.name) {
      toRow(fromBlur);
      onDone();
      return;
    }
    try {
      await onCommit(node, check.name);
    } catch {
      closing.current = false;
      refocus(fromBlur);
      return;
    }
    toRow(fromBlur);
    onDone();
  };

  return (
    <span className="rename" {...OWN_PRESS}>
      <input
        ref={input}
        className="rename-input"
        aria-label="新名称"
        // The field holds the stored name, hidden characters and all, so that saving keeps what is
        // not retyped; it is laid out left to right whatever the name's first letter.
        dir="ltr"
        value={stem}
        spellCheck={false}
        onChange={(e) => {
          setStem(e.target.value);
          noteIllegal(e.target.value);
        }}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            void save(false);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            closing.current = true;
            toRow(false);
            onDone();
          }
        }}
        onKeyUp={(e) => e.stopPropagation()}
        onBlur={() => void save(true)}
      />
      {suffix && <span className="rename-suffix">{suffix}</span>}
    </span>
  );
}
