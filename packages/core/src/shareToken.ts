// Finding a public share token in a link, a location hash or a pasted text.

const TOKEN_CHAR = /[a-z2-7]/;
const BARE_TOKEN = /^[a-z2-7]{16,64}$/;

/**
 * The token after the first "#s/", "/s/" (or "#/s/") with a run of 16 to 64 base32 characters
 * that the text does not continue; a bare token only where the user typed a share link.
 */
export function shareTokenFromText(text: string | null | undefined, allowBare: boolean): string | null {
  const t = (text ?? '').trim().toLowerCase();
  if (!t) return null;
  for (let i = 0; i < t.length - 2; i++) {
    if ((t[i] !== '#' && t[i] !== '/') || t[i + 1] !== 's' || t[i + 2] !== '/') continue;
    let end = i + 3;
    while (end < t.length && TOKEN_CHAR.test(t[end])) end++;
    const run = end - (i + 3);
    if (run >= 16 && run <= 64) return t.slice(i + 3, end);
  }
  return allowBare && BARE_TOKEN.test(t) ? t : null;
}
