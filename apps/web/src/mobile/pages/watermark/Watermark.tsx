// The tenant's screen watermark over the whole mobile interface: one fixed layer of the repeated
// tile above the panes, screens and overlays and below sheets, dialogs, the drawer and the
// toast. It takes no touches and no selection, and assistive technology skips it.

import type { ScreenWatermark } from '@harbex/core';
import { useScreenWatermarkTile } from '../../../app/watermark/useScreenWatermarkTile';
import './watermark.css';

const markInert = (el: HTMLElement | null) => el?.setAttribute('inert', '');

export function Watermark({ policy }: { policy?: ScreenWatermark }) {
  const { line, tile } = useScreenWatermarkTile(policy);
  if (!tile) return null;
  return (
    <div
      className="m-watermark"
      aria-hidden="true"
      ref={markInert}
      data-text={line}
      style={{ backgroundImage: tile.image, backgroundSize: tile.size }}
    />
  );
}
