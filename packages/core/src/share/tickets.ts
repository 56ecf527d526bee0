// Per-tab share tickets (what a share with an extraction password hands out once the password
// was right) and the switch that stops offers of copied links. Storage that fails reads as
// nothing stored and is ignored on write: the ticket then serves only the screen that got it, the
// switch only the current page.

const TICKET_PREFIX = 'harbex_share_';
export const SHARE_CLIPBOARD_MUTE_KEY = 'harbex.share.clipboard.mute';

function storage(kind: 'sessionStorage' | 'localStorage'): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window[kind];
  } catch {
    return null;
  }
}

export function readShareTicket(token: string): string | null {
  try {
    return storage('sessionStorage')?.getItem(TICKET_PREFIX + token) || null;
  } catch {
    return null;
  }
}

export function rememberShareTicket(token: string, ticket: string): void {
  try {
    storage('sessionStorage')?.setItem(TICKET_PREFIX + token, ticket);
  } catch {
    // Kept in the screen's own state only.
  }
}

/** A ticket the service no longer honours: the next visit asks for the password again. */
export function forgetShareTicket(token: string): void {
  try {
    storage('sessionStorage')?.removeItem(TICKET_PREFIX + token);
  } catch {
    // Nothing stored that could be read back.
  }
}

export function shareClipboardMuted(): boolean {
  try {
    return storage('localStorage')?.getItem(SHARE_CLIPBOARD_MUTE_KEY) === '1';
  } catch {
    return false;
  }
}

export function setShareClipboardMuted(muted: boolean): void {
  try {
    const store = storage('localStorage');
    if (muted) store?.setItem(SHARE_CLIPBOARD_MUTE_KEY, '1');
    else store?.removeItem(SHARE_CLIPBOARD_MUTE_KEY);
  } catch {
    // Lasts for the current page only.
  }
}
