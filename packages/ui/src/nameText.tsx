// How a name from the drive is drawn. A name may hold characters that reorder or hide what
// follows ("invoice\u202Efdp.exe" would read "invoiceexe.pdf"), and runs of blanks that the page
// would collapse into one: either way the user would see another name than the one stored. Every
// such character is drawn as its code point, the name is isolated from the text around it, and its
// blanks are kept. A screen reader hears the same: the accessible name of a control is computed
// with blanks folded whatever the style says, so each blank that would be folded or trimmed (one
// after another blank, or at either end) is a no-break space, which is drawn as wide and is never
// folded. Texts that carry a name into an attribute (a checkbox's label, a tooltip) use
// `visibleName` as well; a field the user edits keeps the stored name.

import type { ReactNode } from 'react';
import './styles/name.css';

// Bidirectional embeddings, overrides, isolates and marks; C0 and C1 controls; zero-width and
// invisible format characters. The joiners U+200C and U+200D stay: they shape visible text (Persian
// words, emoji sequences) and cannot disguise one.
// eslint-disable-next-line no-control-regex -- the control characters are exactly what is shown
const HIDDEN_CHARS = /[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u180e\u200b\u200e\u200f\u202a-\u202e\u2060-\u2064\u2066-\u206f\ufeff\ufff9-\ufffb]/g;

const codePoint = (ch: string) => `⟨U+${ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}⟩`;

// A blank at either end or after another blank: what layout and name computation would drop.
const FOLDED_BLANK = /^ | (?= )| $/g;

/**
 * The name as the user must see and hear it: every hidden or reordering character as "⟨U+XXXX⟩",
 * and every blank that would be folded or trimmed as a no-break space.
 */
export function visibleName(name: string): string {
  return name.replace(HIDDEN_CHARS, codePoint).replace(FOLDED_BLANK, '\u00a0');
}

export interface NameTextProps {
  name: string;
  /** Long names may wrap (cards, titles); by default a name stays on one line. */
  wrap?: boolean;
  className?: string;
  /** Pieces built from the name (search highlights) drawn in its place. */
  children?: ReactNode;
}

/** One name, isolated from the text around it, its hidden characters shown and its blanks kept. */
export function NameText({ name, wrap = false, className, children }: NameTextProps) {
  return (
    <bdi dir="auto" className={`drive-name${wrap ? ' wrap' : ''}${className ? ` ${className}` : ''}`}>
      {children ?? visibleName(name)}
    </bdi>
  );
}
