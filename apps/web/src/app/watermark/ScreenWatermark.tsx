// The tenant's screen watermark over the signed-in client: one layer of the repeated tile above
// the lists, the preview, dialogs and menus, below the drop overlay and toasts. It is hidden from
// assistive technology, inert and transparent to the pointer, so clicks, selection and scrolling
// reach what lies beneath.

import { useCallback, useEffect, useState } from 'react';
import type { ScreenWatermark as Policy } from '@harbex/core';
import { Portal } from '@harbex/ui';
import { useScreenWatermarkTile } from './useScreenWatermarkTile';
import './watermark.css';

export interface ScreenWatermarkProps {
  policy?: Policy | null;
}

/**
 * The host shares its stacking level with the office editor, which opens later on the same body,
 * and of two layers on one level the later one is drawn on top: the host moves back to the end of
 * the body whenever a layer is added after it.
 */
function useLastOnBody(): (el: HTMLElement | null) => void {
  const [host, setHost] = useState<HTMLElement | null>(null);
  useEffect(() => {
    const body = host?.parentElement;
    if (!host || !body) return undefined;
    const keepLast = () => {
      if (host.parentElement === body && host.nextElementSibling) body.appendChild(host);
    };
    keepLast();
    const watch = new MutationObserver(keepLast);
    watch.observe(body, { childList: true });
    return () => watch.disconnect();
  }, [host]);
  return useCallback((el: HTMLElement | null) => {
    el?.setAttribute('inert', '');
    setHost(el);
  }, []);
}

export function ScreenWatermark({ policy }: ScreenWatermarkProps) {
  const { line, tile } = useScreenWatermarkTile(policy);
  const hostRef = useLastOnBody();
  if (!tile) return null;
  return (
    <Portal>
      <div className="screen-watermark" aria-hidden="true" ref={hostRef} data-text={line}>
        <div className="screen-watermark-layer" style={{ backgroundImage: tile.image, backgroundSize: tile.size }} />
      </div>
    </Portal>
  );
}
