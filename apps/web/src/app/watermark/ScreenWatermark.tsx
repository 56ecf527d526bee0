// The tenant's screen watermark over the signed-in client: one layer of the repeated tile above
// the lists, the preview, dialogs and menus, below the drop overlay and toasts. It is hidden from
// assistive technology, inert and transparent to the pointer, so clicks, selection and scrolling
// reach what lies beneath. The time part is read again every 30 s; the tile is rebuilt only when
// the line of text or the theme changed.

import { useEffect, useMemo, useState } from 'react';
import { screenWatermarkText, screenWatermarkTile, WATERMARK_REFRESH_MS, watermarkHasTime, type ScreenWatermark as Policy } from '@harbex/core';
import { Portal } from '@harbex/ui';
import './watermark.css';

export interface ScreenWatermarkProps {
  policy?: Policy | null;
}

const isDark = () => document.body.classList.contains('dark');

/** The body's "dark" class, followed as it changes. */
function useBodyDark(): boolean {
  const [dark, setDark] = useState(isDark);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(isDark()));
    observer.observe(document.body, { attributes: true, attributeFilter: ['class'] });
    setDark(isDark());
    return () => observer.disconnect();
  }, []);
  return dark;
}

function useWatermarkLine(policy: Policy | null | undefined): string {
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

const markInert = (el: HTMLElement | null) => el?.setAttribute('inert', '');

export function ScreenWatermark({ policy }: ScreenWatermarkProps) {
  const line = useWatermarkLine(policy);
  const dark = useBodyDark();
  const tile = useMemo(() => (line ? screenWatermarkTile(line, dark, window.devicePixelRatio || 1) : null), [line, dark]);
  if (!tile) return null;
  return (
    <Portal>
      <div className="screen-watermark" aria-hidden="true" ref={markInert} data-text={line}>
        <div className="screen-watermark-layer" style={{ backgroundImage: tile.image, backgroundSize: tile.size }} />
      </div>
    </Portal>
  );
}
