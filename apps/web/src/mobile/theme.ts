// The mobile interface's colour theme, kept on the device: applied before the first render and
// whenever the user switches it.

export type MobileTheme = 'light' | 'dark';

export const THEME_KEY = 'harbex_mobile_theme';

/** The page background of each theme, which the browser's own bars take on. */
export const THEME_COLOR: Readonly<Record<MobileTheme, string>> = { light: '#f5f4ef', dark: '#191c1a' };

export function readMobileTheme(): MobileTheme {
  try {
    return localStorage.getItem(THEME_KEY) === 'dark' ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

export function applyMobileTheme(theme: MobileTheme): void {
  document.body.classList.toggle('dark', theme === 'dark');
  document.documentElement.style.colorScheme = theme;
  let meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (!meta) {
    meta = document.createElement('meta');
    meta.name = 'theme-color';
    document.head.appendChild(meta);
  }
  meta.content = THEME_COLOR[theme];
}

/** A store that fails still changes the theme for this visit. */
export function writeMobileTheme(theme: MobileTheme): void {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // See above.
  }
  applyMobileTheme(theme);
}
