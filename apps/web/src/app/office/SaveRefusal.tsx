// A refused closing save while the editor holds edits: the reason and the two ways on, to save
// again or to close without the edits. It takes the focus when it comes, so a keyboard user is
// at the choice wherever in the editor they were.

import { useEffect, useRef } from 'react';
import { OFFICE_CLOSE_UNSAVED, OFFICE_RETRY_SAVE } from '@harbex/core';

export interface SaveRefusalProps {
  text: string;
  onRetry: () => void;
  onCloseUnsaved: () => void;
  className: string;
  /** The interface's own button class; the first choice adds "primary". */
  buttonClass: string;
}

export function SaveRefusal({ text, onRetry, onCloseUnsaved, className, buttonClass }: SaveRefusalProps) {
  const retry = useRef<HTMLButtonElement>(null);
  useEffect(() => retry.current?.focus({ preventScroll: true }), []);
  return (
    <div className={className} role="alert">
      <span className="office-refusal-text">{text}</span>
      <button ref={retry} type="button" className={`${buttonClass} primary`} onClick={onRetry}>
        {OFFICE_RETRY_SAVE}
      </button>
      <button type="button" className={buttonClass} onClick={onCloseUnsaved}>
        {OFFICE_CLOSE_UNSAVED}
      </button>
    </div>
  );
}
