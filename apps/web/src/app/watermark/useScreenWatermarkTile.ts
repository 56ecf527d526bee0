// The screen watermark's line and tile for a policy: the time part is read again every 30 s, and
// the tile is rebuilt only when the line of text, the theme or the density changed. The density
// is the window's, which the tile caps at 2; both interfaces lay the tile out their own way.

import { useEffect, useMemo, useState } from 'react';
import { screenWatermarkText, screenWatermarkTile, WATERMARK_REFRESH_MS, watermarkHasTime, type ScreenWatermark, type WatermarkTile } from '@harbex/core';

const isDark = () => document.body.classList.contains('dark');

/** The body's "dark" class, followed as it changes. */
export function useBodyDark(): boolean {
  const [dark, setDark] = useState(isDark);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(isDark()));
    observer.observe(document.body, { attributes: true, attributeFilter: ['class'] });
    setDark(isDark());
    return () => observer.disconnect();
  }, []);
  return dark;
}

export function useWatermarkLine(policy: ScreenWatermark | null | undefined): string {
  const [now, setNow] = useState(() => new Date());
  const ticking = watermarkHasTime(policy);
  useEffect(() => {
    if (!ticking) return undefined;
    setNow(new Date());
    const timer = setInterval(() => setNow(new Date()), WATERMARK_REFRESH_MS);
    return () => clearInterval(timer);
  }, [ticking]);
  return screenWatermarkText(policy, now);
}

/** Null when nothing is to be drawn. */
export function useScreenWatermarkTile(policy: ScreenWatermark | null | undefined): { line: string; tile: WatermarkTile | null } {
  const line = useWatermarkLine(policy);
  const dark = useBodyDark();
  const tile = useMemo(() => (line ? screenWatermarkTile(line, dark, window.devicePixelRatio || 1) : null), [line, dark]);
  return { line, tile };
}
