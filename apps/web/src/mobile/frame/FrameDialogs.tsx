// The frame's confirm and prompt sheets (the mask never closes them: they answer only through
// their buttons or a back step) and its one toast.

import { useState } from 'react';
import { visibleName } from '@harbex/ui';
import { Sheet } from '../ui';
import type { PendingConfirm, PendingPrompt, ToastLine } from './useDialogs';

export function ConfirmSheet({ pending, answer }: { pending: PendingConfirm; answer: (ok: boolean) => void }) {
  return (
    <Sheet title={pending.title} onClose={() => answer(false)} maskClosable={false} className="m-confirm">
      {pending.body && <p className="m-confirm-body">{visibleName(pending.body)}</p>}
      <div className="m-confirm-btns">
        <button type="button" className="m-btn" onClick={() => answer(false)}>
          取消
        </button>
        <button type="button" className={pending.danger ? 'm-btn danger' : 'm-btn primary'} onClick={() => answer(true)}>
          {pending.okLabel}
        </button>
      </div>
    </Sheet>
  );
}

export function PromptSheet({ pending, answer }: { pending: PendingPrompt; answer: (text: string | null) => void }) {
  const [text, setText] = useState(pending.value);
  return (
    <Sheet title={pending.title} onClose={() => answer(null)} maskClosable={false} className="m-confirm m-prompt">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          answer(text);
        }}
      >
        <input
          className="m-prompt-input"
          autoFocus
          // Every prompt asks for a name: the stored one is edited as it is, laid out left to right.
          dir="ltr"
          value={text}
          placeholder={pending.placeholder}
          aria-label={pending.title}
          onChange={(event) => setText(event.target.value)}
        />
        <div className="m-confirm-btns">
          <button type="button" className="m-btn" onClick={() => answer(null)}>
            取消
          </button>
          <button type="submit" className="m-btn primary">
            {pending.okLabel}
          </button>
        </div>
      </form>
    </Sheet>
  );
}

export function ToastPill({ line }: { line: ToastLine }) {
  return (
    <div className={`m-toast ${line.kind}`} role="status">
      {visibleName(line.text)}
    </div>
  );
}
