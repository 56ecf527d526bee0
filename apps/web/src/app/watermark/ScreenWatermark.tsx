// The tenant's screen watermark over the signed-in client: one layer of the repeated tile above
// the lists, the preview, dialogs and menus, below the drop overlay and toasts. It is hidden from
// assistive technology, inert and transparent to the pointer, so clicks, selection and scrolling
// reach what lies beneath.

import type { ScreenWatermark as Policy } from '@harbex/core';
import { Portal } from '@harbex/ui';
import { useScreenWatermarkTile } from './useScreenWatermarkTile';
import './watermark.css';

export interface ScreenWatermarkProps {
  policy?: Policy | null;
}

const markInert = (el: HTMLElement | null) => el?.setAttribute('inert', '');

export function ScreenWatermark({ policy }: ScreenWatermarkProps) {
  const { line, tile } = useScreenWatermarkTile(policy);
  if (!tile) return null;
  return (
    <Portal>
      <div className="screen-watermark" aria-hidden="true" ref={markInert} data-text={line}>
        <div className="screen-watermark-layer" style={{ backgroundImage: tile.image, backgroundSize: tile.size }} />
      </div>
    </Portal>
  );
}
