// Which interface a host gets, read from the device word that the host appends to its
// User-Agent after "<app name>(<service code>)". Only that word counts.

const DEVICE_WORD = /[A-Za-z][A-Za-z0-9._-]*\([A-Za-z0-9_-]{1,64}\)\s+([A-Za-z][A-Za-z0-9._-]*)\s*$/;
const HANDHELD_WORDS: ReadonlySet<string> = new Set(['android', 'ios', 'iphone', 'ipad', 'ipod', 'apple']);
const IOS_WORDS: ReadonlySet<string> = new Set(['ios', 'iphone', 'ipad', 'ipod', 'apple']);

export function currentUserAgent(): string {
  return typeof navigator !== 'undefined' ? (navigator.userAgent ?? '') : '';
}

/** The lower-cased device word, or "" when the User-Agent carries none. */
export function shellDeviceType(ua: string = currentUserAgent()): string {
  const match = DEVICE_WORD.exec(ua);
  return match ? match[1].toLowerCase() : '';
}

export function isIosDevice(ua: string = currentUserAgent()): boolean {
  return IOS_WORDS.has(shellDeviceType(ua));
}

/** "desktop", "macos", "windows" and no word at all are PC. */
export function isPcDevice(ua: string = currentUserAgent()): boolean {
  return !HANDHELD_WORDS.has(shellDeviceType(ua));
}
