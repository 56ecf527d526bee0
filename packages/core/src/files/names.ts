// Names the page builds or checks before it asks the service.

/** Characters no file or folder name may hold on the drive's platforms. */
export const ILLEGAL_NAME_CHARS = '\\/:*?"<>|';
export const NAME_EMPTY_WARNING = '名称不能为空';
export const NAME_ILLEGAL_WARNING = '名称含非法字符';
export const PACK_FALLBACK_NAME = '下载.zip';
const PACK_NAME_MAX = 80;

export function hasIllegalNameChar(name: string): boolean {
  return [...name].some((ch) => ILLEGAL_NAME_CHARS.includes(ch));
}

/** The warning for a new folder name, or null when it may be sent. */
export function folderNameProblem(raw: string): string | null {
  const name = raw.trim();
  if (name === '') return NAME_EMPTY_WARNING;
  if (hasIllegalNameChar(name)) return NAME_ILLEGAL_WARNING;
  return null;
}

// eslint-disable-next-line no-control-regex -- the control characters are exactly what goes
const UNSAFE_IN_ARCHIVE = /[\\/:*?"<>|\u0000-\u001f]/g;
const EDGE_BLANKS_AND_DOTS = /^[\s.]+|[\s.]+$/g;
const TRAILING_BLANKS_AND_DOTS = /[\s.]+$/;

/** One name as a safe part of a file name on every platform the archive may be saved on. */
export function cleanArchivePart(raw: string): string {
  const replaced = raw.trim().replace(UNSAFE_IN_ARCHIVE, '_').replace(EDGE_BLANKS_AND_DOTS, '');
  const cut = [...replaced].slice(0, PACK_NAME_MAX).join('');
  return cut.replace(TRAILING_BLANKS_AND_DOTS, '');
}

/** "a_b等2个.zip": the first usable name, the count when several, ".zip" unless present. */
export function packArchiveName(names: readonly string[]): string {
  const usable = names.map(cleanArchivePart).filter((n) => n !== '');
  if (usable.length === 0) return PACK_FALLBACK_NAME;
  const base = usable.length === 1 ? usable[0] : `${usable[0]}等${usable.length}个`;
  return /\.zip$/i.test(base) ? base : `${base}.zip`;
}
