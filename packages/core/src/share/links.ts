// A share link found in a copied or pasted text, kept as the user copied it so that an offer can
// show the very link they know.

import { shareTokenFromText } from '../shareToken';

export interface ShareClipboardHit {
  token: string;
  /** The link exactly as found in the text; empty when no link in it holds the token. */
  link: string;
}

const LINK = /https?:\/\/[^\s<>"']*/i;
const TRAILING = /[)\]}>，。,.]+$/u;

export function shareHitFromText(text: string | null | undefined, allowBare: boolean): ShareClipboardHit | null {
  const token = shareTokenFromText(text, allowBare);
  if (!token) return null;
  const found = (LINK.exec(text ?? '')?.[0] ?? '').replace(TRAILING, '');
  return { token, link: found && found.toLowerCase().includes(token) ? found : '' };
}
