// The product name in force: one current value that the window title, the sidebar and the shell
// follow. The name also names a folder on disk, so it is held to folder-name rules.

import { desktopShell } from './shell';

export const FALLBACK_PRODUCT_NAME = '汀岚云盘';

const FORBIDDEN_CHARACTERS = '\\/:*?"<>|';

function forbidden(ch: string): boolean {
  const code = ch.codePointAt(0) ?? 0;
  return code <= 0x1f || code === 0x7f || FORBIDDEN_CHARACTERS.includes(ch);
}
const RESERVED = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/;

export function cleanProductName(raw: string | null | undefined): string {
  const name = (raw ?? '').trim();
  if (!name || [...name].length > 16) return FALLBACK_PRODUCT_NAME;
  if (name.endsWith('.') || name.endsWith(' ') || [...name].some(forbidden)) return FALLBACK_PRODUCT_NAME;
  if (RESERVED.test(name.split('.')[0].toUpperCase())) return FALLBACK_PRODUCT_NAME;
  return name;
}

let current = '';
const subscribers = new Set<() => void>();

export function productName(): string {
  return current || FALLBACK_PRODUCT_NAME;
}

export function setProductName(raw: string | null | undefined): void {
  const name = cleanProductName(raw);
  if (name === current) return;
  current = name;
  if (typeof document !== 'undefined') document.title = name;
  const shell = desktopShell();
  if (shell?.setProductName) {
    try {
      shell.setProductName(name).catch(() => undefined);
    } catch {
      // The page keeps the new name whatever the shell says.
    }
  }
  for (const notify of [...subscribers]) notify();
}

/** For `useSyncExternalStore`: returns the removal. */
export function subscribeProductName(listener: () => void): () => void {
  subscribers.add(listener);
  return () => {
    subscribers.delete(listener);
  };
}
