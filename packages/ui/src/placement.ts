// Where floating panels go. Pure functions of the anchor's box, the panel's size and the
// window, so the rules can be checked without a browser and reused by every pop-over.
import type { Box, Size } from './types';

export interface Point {
  left: number;
  top: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

/** "更多" menu: right-aligned to the button, 4 px below it, or above when it would not fit. */
export function moreMenuPlacement(button: Box, menu: Size, win: Size): Point {
  const left = Math.max(8, Math.min(button.right - menu.width, win.width - menu.width - 8));
  let top = button.bottom + 4;
  if (top + menu.height > win.height - 8) top = Math.max(8, button.top - 4 - menu.height);
  return { left, top };
}

export interface PanelPlacement extends Point {
  width: number;
  height: number;
}

/** The tag pop-over beside the sidebar's tags entry (margin and gap 8 px). */
export function tagPopoverPlacement(entry: Box, win: Size): PanelPlacement {
  const width = Math.min(216, win.width - 16);
  const roomRight = win.width - entry.right - 16;
  const roomLeft = entry.left - 8;
  const right = roomRight >= Math.min(width, 180) || roomRight >= roomLeft;
  let left = right ? entry.right + 8 : entry.left - 8 - width;
  left = clamp(left, 8, win.width - 8 - width);
  const height = Math.round(Math.min(win.height - 16, Math.max(360, Math.min(560, (win.height - 16) * 0.82))));
  let top = entry.top;
  if (top + height > win.height - 8) top = Math.max(8, win.height - 8 - height);
  return { left: Math.round(left), top: Math.round(top), width: Math.round(width), height };
}

export interface ListPlacement extends Point {
  minWidth: number;
}

/** The drop-down list of `Select`; `listHeight` is the list's own drawn height. */
export function selectListPlacement(button: Box, listHeight: number, win: Size): ListPlacement {
  let top = button.bottom + 6;
  const left = Math.max(8, Math.min(button.left, win.width - Math.max(button.width, 160) - 8));
  const below = win.height - button.bottom;
  if (below < 196 && button.top > 196) top -= listHeight + 38;
  return { left, top, minWidth: Math.max(button.width, 132) };
}

/** Action and mark tips: centred above the element, below it near the top of the window. */
export function tipPlacement(anchor: Box, tip: Size, win: Size): Point & { below: boolean } {
  const below = anchor.top < 44;
  const centre = anchor.left + anchor.width / 2;
  const left = clamp(centre - tip.width / 2, 4, Math.max(4, win.width - tip.width - 4));
  const top = below ? anchor.bottom + 6 : anchor.top - 6 - tip.height;
  return { left, top, below };
}

/** The name list under collaborator avatars (and tag chips): 6 px below, left edge clamped. */
export function hoverListPlacement(anchor: Box, win: Size): Point {
  return { left: Math.max(8, Math.min(anchor.left, win.width - 156)), top: anchor.bottom + 6 };
}

export function windowSize(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}

export function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}

export function boxesOverlap(a: Box, b: Box): boolean {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}
