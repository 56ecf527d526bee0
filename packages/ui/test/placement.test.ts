import { describe, expect, it } from 'vitest';
import { moreMenuPlacement, selectListPlacement, tagPopoverPlacement, tipPlacement } from '../src/placement';

const box = (left: number, top: number, width: number, height: number) => ({ left, top, width, height, right: left + width, bottom: top + height });

describe('tag pop-over', () => {
  it('is 216 wide with its left edge at 8 or more in a window 300 wide', () => {
    const p = tagPopoverPlacement(box(12, 400, 180, 36), { width: 300, height: 700 });
    expect(p.width).toBe(216);
    expect(p.left).toBeGreaterThanOrEqual(8);
    expect(p.left + p.width).toBeLessThanOrEqual(292);
  });

  it('opens to the right of the entry when there is room, else to the left', () => {
    expect(tagPopoverPlacement(box(12, 300, 180, 36), { width: 1280, height: 800 }).left).toBe(200);
    expect(tagPopoverPlacement(box(900, 300, 180, 36), { width: 1200, height: 800 }).left).toBe(900 - 8 - 216);
  });

  it('takes 82 per cent of the height between 360 and 560 and moves up to stay inside', () => {
    expect(tagPopoverPlacement(box(12, 100, 180, 36), { width: 1280, height: 500 }).height).toBe(397);
    expect(tagPopoverPlacement(box(12, 100, 180, 36), { width: 1280, height: 400 }).height).toBe(360);
    expect(tagPopoverPlacement(box(12, 100, 180, 36), { width: 1280, height: 300 }).height).toBe(284);
    expect(tagPopoverPlacement(box(12, 100, 180, 36), { width: 1280, height: 1000 }).height).toBe(560);
    const p = tagPopoverPlacement(box(12, 600, 180, 36), { width: 1280, height: 800 });
    expect(p.height).toBe(560);
    expect(p.top).toBe(800 - 8 - 560);
  });
});

describe('"更多" menu', () => {
  it('aligns to the button’s right edge, 4 px below, kept 8 px inside the window', () => {
    expect(moreMenuPlacement(box(600, 100, 28, 28), { width: 160, height: 200 }, { width: 1280, height: 800 })).toEqual({ left: 468, top: 132 });
    expect(moreMenuPlacement(box(10, 100, 28, 28), { width: 160, height: 200 }, { width: 1280, height: 800 }).left).toBe(8);
    expect(moreMenuPlacement(box(350, 100, 28, 28), { width: 160, height: 200 }, { width: 360, height: 800 }).left).toBe(192);
  });

  it('opens above the button when it would pass the bottom margin, never above 8 px', () => {
    expect(moreMenuPlacement(box(600, 700, 28, 28), { width: 160, height: 200 }, { width: 1280, height: 800 }).top).toBe(496);
    expect(moreMenuPlacement(box(600, 100, 28, 28), { width: 160, height: 500 }, { width: 1280, height: 520 }).top).toBe(8);
  });
});

describe('drop-down list', () => {
  it('sits 6 px below the button, at least 132 wide, shifted up near the bottom', () => {
    expect(selectListPlacement(box(100, 100, 120, 32), 200, { width: 1280, height: 800 })).toEqual({ left: 100, top: 138, minWidth: 132 });
    expect(selectListPlacement(box(1200, 100, 120, 32), 200, { width: 1280, height: 800 }).left).toBe(1280 - 160 - 8);
    expect(selectListPlacement(box(100, 650, 120, 32), 200, { width: 1280, height: 800 }).top).toBe(688 - 238);
    // Not enough room above either: stays below.
    expect(selectListPlacement(box(100, 150, 120, 32), 200, { width: 1280, height: 300 }).top).toBe(188);
  });
});

describe('tips', () => {
  it('go above the element, or below it near the top of the window', () => {
    expect(tipPlacement(box(100, 200, 20, 20), { width: 40, height: 24 }, { width: 800, height: 600 })).toEqual({ left: 90, top: 170, below: false });
    expect(tipPlacement(box(100, 40, 20, 20), { width: 40, height: 24 }, { width: 800, height: 600 })).toEqual({ left: 90, top: 66, below: true });
  });
});
