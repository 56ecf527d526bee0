// The speed shown for uploads and downloads: sampled no more often than every 800 ms and
// smoothed, so that the figure neither flickers nor drops to 0 on a short stall.

import { formatBytes } from '../format';

export interface SpeedWindow {
  anchorAt: number;
  anchorBytes: number;
  bps?: number;
}

export const SPEED_MIN_SPAN_MS = 800;
const KEEP = 0.6;
const TAKE = 0.4;

export function pushSpeed(previous: SpeedWindow | null | undefined, bytes: number, now: number): SpeedWindow {
  if (!previous) return { anchorAt: now, anchorBytes: bytes };
  const span = now - previous.anchorAt;
  if (span < SPEED_MIN_SPAN_MS) return previous;
  const grown = bytes - previous.anchorBytes;
  if (grown <= 0) return { anchorAt: now, anchorBytes: bytes, bps: previous.bps };
  const momentary = grown / (span / 1000);
  const bps = previous.bps === undefined ? momentary : KEEP * previous.bps + TAKE * momentary;
  return { anchorAt: now, anchorBytes: bytes, bps };
}

export function formatSpeed(bps: number): string {
  return `${formatBytes(bps)}/s`;
}

export function speedLabel(bps: number | null | undefined, active: boolean): string {
  if (!active) return '';
  if (typeof bps !== 'number' || !Number.isFinite(bps) || bps <= 0) return '计算中';
  return formatSpeed(bps);
}
