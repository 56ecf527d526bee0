// Noticing a share link the user copied elsewhere. Reading never fails and never makes the system
// show a paste menu or a permission prompt: anything short of a plain read gives empty text.

import { desktopShell } from '../shell';
import { shareHitFromText, type ShareClipboardHit } from './links';
import { shareClipboardMuted } from './tickets';

/**
 * In the desktop shell its own clipboard read (the web view's would show the system paste menu at
 * the pointer); elsewhere only when the page already holds the clipboard-read permission.
 */
export async function readClipboardText(): Promise<string> {
  const shell = desktopShell();
  if (shell) {
    if (typeof shell.readClipboard !== 'function') return '';
    try {
      const text = await shell.readClipboard();
      return typeof text === 'string' ? text : '';
    } catch {
      return '';
    }
  }
  try {
    if (typeof navigator === 'undefined' || typeof navigator.permissions?.query !== 'function') return '';
    const status = await navigator.permissions.query({ name: 'clipboard-read' as PermissionName });
    if (status.state !== 'granted' || typeof navigator.clipboard?.readText !== 'function') return '';
    const text = await navigator.clipboard.readText();
    return typeof text === 'string' ? text : '';
  } catch {
    return '';
  }
}

export interface ShareClipboardWatch {
  /** Reads the clipboard once and reports a share link not offered before. */
  look(): Promise<void>;
  /** Marks a token as offered already (one that came by another road, such as the address). */
  note(token: string): void;
}

export interface ShareClipboardWatchOptions {
  enabled: () => boolean;
  onHit: (hit: ShareClipboardHit) => void;
  read?: () => Promise<string>;
}

/** One per signed-in frame: a token is offered at most once while the frame lives. */
export function createShareClipboardWatch({ enabled, onHit, read = readClipboardText }: ShareClipboardWatchOptions): ShareClipboardWatch {
  const seen = new Set<string>();
  return {
    async look() {
      if (!enabled() || shareClipboardMuted()) return;
      const hit = shareHitFromText(await read(), false);
      if (!hit || seen.has(hit.token)) return;
      seen.add(hit.token);
      onHit(hit);
    },
    note(token) {
      if (token) seen.add(token);
    },
  };
}
