// Relative paths of picked items, cleaned before any folder is created from them.

/** One picked item: a file, or none for an empty folder; the path is relative to the target. */
export interface UploadPick {
  file: File | null;
  path: string;
}

/**
 * Backslashes become "/", empty and "." segments go; a ".." segment, a NUL character or nothing
 * left make the path invalid (null).
 */
export function cleanUploadPath(raw: string): string | null {
  if (raw.includes('\0')) return null;
  const segments = raw
    .replace(/\\/g, '/')
    .split('/')
    .filter((s) => s !== '' && s !== '.');
  if (segments.length === 0 || segments.includes('..')) return null;
  return segments.join('/');
}
