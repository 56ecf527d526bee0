// What a question of the assistant's thread needs from its view, in both interfaces: the answer
// after it (which decides whether it may be resent) and its three actions.

import type { AiMessage } from '@harbex/core';

export interface QuestionProps {
  message: AiMessage;
  next: AiMessage | undefined;
  busy: boolean;
  onCopy: (text: string) => void;
  onDelete: (message: AiMessage) => void;
  onResend: (message: AiMessage) => void;
}
