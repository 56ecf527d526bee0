// @vitest-environment jsdom

import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { ActionList, FileRow, type FileRowProps, type SwipeAction } from '../../../src/mobile/ui';
import { renderMobile } from '../../support/mobile';

const node = (extra: Partial<Node> = {}): Node => ({ id: '7', name: '季度报告.docx', node_type: 2, size: 1, perm: 31, mtime: '2024-01-01T00:00:00Z', ...extra });
const action = (key: string, extra: Partial<SwipeAction> = {}): SwipeAction => ({ key, label: key, onSelect: vi.fn(), ...extra });

// jsdom lays nothing out: the row starts at x = 0, so clientX is the distance from its left edge.
const main = () => document.querySelector('.m-row-main') as HTMLElement;
const down = (x: number, y = 30) => fireEvent.pointerDown(main(), { pointerId: 1, clientX: x, clientY: y, button: 0 });
const move = (x: number, y = 30) => fireEvent.pointerMove(main(), { pointerId: 1, clientX: x, clientY: y });
const up = (x: number, y = 30) => fireEvent.pointerUp(main(), { pointerId: 1, clientX: x, clientY: y, button: 0 });
/** How much of the row's right end the buttons have taken. */
const offset = () => main().style.marginRight;

function row(props: Partial<FileRowProps> = {}) {
  const handlers = { onPress: vi.fn(), onLongPress: vi.fn(), onCheck: vi.fn(), onOpenChange: vi.fn() };
  const view = renderMobile(<FileRow node={node()} {...handlers} {...props} />);
  return { ...view, ...handlers };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
});

describe('FileRow swipe', () => {
  it.each([
    [1, 76],
    [2, 152],
    [3, 152],
  ])('with %i actions opens %i px wide and shows at most two buttons', (count, width) => {
    const actions = Array.from({ length: count }, (_, i) => action(`a${i}`));
    const { onOpenChange } = row({ actions });
    down(200);
    move(180);
    move(-200);
    expect(offset()).toBe(`${width}px`);
    up(-200);
    expect(onOpenChange).toHaveBeenCalledWith(true, expect.objectContaining({ id: '7' }));
    expect(screen.getAllByRole('button', { hidden: true }).filter((b) => b.classList.contains('m-swipe-btn'))).toHaveLength(Math.min(2, count));
    expect((document.querySelector('.m-row-swipe') as HTMLElement).style.width).toBe(`${width}px`);
  });

  it('opens only beyond half the width, and closes from open the same way', () => {
    const { onOpenChange, rerender } = row({ actions: [action('a'), action('b')] });
    down(300);
    move(300 - 76);
    up(300 - 76);
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(offset()).toBe('');

    rerender(<FileRow node={node()} actions={[action('a'), action('b')]} open onOpenChange={onOpenChange} />);
    expect(offset()).toBe('152px');
    down(100);
    move(180);
    expect(offset()).toBe('72px');
    up(180);
    expect(onOpenChange).toHaveBeenCalledWith(false, expect.anything());
  });

  it('ignores a touch that starts 20 px from the left edge: no swipe, no long press', () => {
    // An open row, so that the edge swipe (to the right) would otherwise drag it shut.
    const { onOpenChange, onLongPress, onPress } = row({ actions: [action('a')], open: true });
    down(20);
    act(() => vi.advanceTimersByTime(1000));
    expect(onLongPress).not.toHaveBeenCalled();
    move(100);
    move(200);
    expect(offset()).toBe('76px');
    up(200);
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(onPress).not.toHaveBeenCalled();
  });

  it('gives a mostly vertical move to scrolling', () => {
    const { onOpenChange } = row({ actions: [action('a')] });
    down(200, 30);
    move(185, 60);
    move(100, 70);
    expect(offset()).toBe('');
    up(100, 70);
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('snaps back on pointer cancel', () => {
    const { onOpenChange } = row({ actions: [action('a')] });
    down(200);
    move(120);
    expect(offset()).toBe('76px');
    fireEvent.pointerCancel(main(), { pointerId: 1 });
    expect(offset()).toBe('');
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it('a swipe that starts on a button still uncovered while the row shuts swipes the row', () => {
    const share = action('分享');
    const { onOpenChange } = row({ actions: [share] });
    const button = document.querySelector('.m-swipe-btn') as HTMLElement;
    fireEvent.pointerDown(button, { pointerId: 1, clientX: 370, clientY: 30, button: 0 });
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 250, clientY: 30 });
    fireEvent.pointerUp(button, { pointerId: 1, clientX: 250, clientY: 30 });
    fireEvent.click(button, { detail: 1 });
    expect(onOpenChange).toHaveBeenCalledWith(true, expect.anything());
    expect(share.onSelect).not.toHaveBeenCalled();
  });

  it('a swipe button closes the row, then runs its action', () => {
    const order: string[] = [];
    const del = action('删除', { danger: true, onSelect: () => order.push('run') });
    renderMobile(<FileRow node={node()} open actions={[action('分享'), del]} onOpenChange={(open) => order.push(`open:${open}`)} />);
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('.m-swipe-btn')];
    expect(buttons.map((b) => b.className)).toEqual(['m-swipe-btn first', 'm-swipe-btn danger']);
    fireEvent.click(buttons[1]);
    expect(order).toEqual(['open:false', 'run']);
  });
});

describe('FileRow press', () => {
  it('fires the long press after 480 ms without moving, and the release is no press', () => {
    const { onLongPress, onPress } = row();
    down(200);
    act(() => vi.advanceTimersByTime(479));
    expect(onLongPress).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onLongPress).toHaveBeenCalledTimes(1);
    up(200);
    expect(onPress).not.toHaveBeenCalled();
  });

  it('moving 11 px first cancels the long press', () => {
    const { onLongPress, onPress } = row();
    down(200, 30);
    move(200, 41);
    act(() => vi.advanceTimersByTime(1000));
    up(200, 41);
    expect(onLongPress).not.toHaveBeenCalled();
    expect(onPress).not.toHaveBeenCalled();
  });

  it('a tap presses; on an open row it closes; while selecting it checks', () => {
    const first = row({ actions: [action('a')] });
    down(200);
    up(202);
    expect(first.onPress).toHaveBeenCalledTimes(1);
    cleanup();

    const open = row({ actions: [action('a')], open: true });
    down(200);
    up(200);
    expect(open.onOpenChange).toHaveBeenCalledWith(false, expect.anything());
    expect(open.onPress).not.toHaveBeenCalled();
    cleanup();

    const selecting = row({ actions: [action('a')], selecting: true });
    down(200);
    act(() => vi.advanceTimersByTime(1000));
    expect(selecting.onLongPress).not.toHaveBeenCalled();
    up(200);
    expect(selecting.onCheck).toHaveBeenCalledTimes(1);
    expect(selecting.onPress).not.toHaveBeenCalled();
  });

  it('a tap at the edge is still a press', () => {
    const { onPress } = row();
    down(10);
    up(10);
    expect(onPress).toHaveBeenCalledTimes(1);
  });

  it('releasing a long press that opened an action list leaves the list open', () => {
    function Screen() {
      const [menu, setMenu] = useState(false);
      return (
        <>
          <FileRow node={node()} onLongPress={() => setMenu(true)} />
          {menu && <ActionList items={[{ key: 'x', label: '重命名', onSelect: () => undefined }]} onClose={() => setMenu(false)} />}
        </>
      );
    }
    renderMobile(<Screen />);
    down(200);
    act(() => vi.advanceTimersByTime(480));
    const mask = screen.getByTestId('m-mask');
    // The finger lifts over the fresh mask: the browser sends the release there.
    fireEvent.pointerUp(mask, { pointerId: 1, clientX: 200, clientY: 30 });
    fireEvent.touchEnd(mask);
    fireEvent.click(mask, { detail: 1 });
    expect(screen.getByText('重命名')).toBeTruthy();
    // A new tap on the mask closes it.
    fireEvent.pointerDown(mask, { pointerId: 2 });
    fireEvent.pointerUp(mask, { pointerId: 2 });
    fireEvent.click(mask, { detail: 1 });
    expect(screen.queryByText('重命名')).toBeNull();
  });
});

describe('FileRow content', () => {
  it('shows three of four tags and "+1", never the collaboration word, in the user\'s colours', () => {
    renderMobile(<FileRow node={node({ tags: ['协作', '甲', '乙', '丙', '丁'] })} />, { api: { tags: [{ name: '甲', color: '#2B6FFF' }] } });
    const tags = [...document.querySelectorAll<HTMLElement>('.m-tag')];
    expect(tags.map((t) => t.textContent)).toEqual(['甲', '乙', '丙', '+1']);
    expect(tags[0].style.color).toBe('rgb(255, 255, 255)');
  });

  it('hides tags and the flag with hideMarks but keeps avatars and status marks', () => {
    renderMobile(<FileRow hideMarks node={node({ tags: ['甲'], collaborators: ['乙'], collab_by: '乙', followed: true, starred: true })} />);
    expect(document.querySelector('.m-tag')).toBeNull();
    expect(document.querySelector('.m-row-flag')).toBeNull();
    expect(document.querySelector('.m-avatars')?.textContent).toBe('乙');
    expect(screen.getByLabelText('已关注，变更会通知')).toBeTruthy();
    expect(screen.getByTitle('已收藏').textContent).toBe('★');
  });

  it('puts the uploader after the meta line, the viewer\'s own in accent', () => {
    renderMobile(<FileRow node={node({ space_id: '5', creator_id: '1', size: 2048 })} />);
    const by = document.querySelector('.m-row-by') as HTMLElement;
    expect(by.textContent).toBe('由我上传');
    expect(by.classList.contains('mine')).toBe(true);
    expect(document.querySelector('.m-row-meta')?.textContent).toMatch(/^2 KB · .+ · 由我上传$/);
  });

  it('puts the meta line at the right end when compact', () => {
    renderMobile(<FileRow density="compact" meta="3 天后过期" node={node()} />);
    expect(document.querySelector('.m-row-main > .m-row-meta')?.textContent).toBe('3 天后过期');
    expect(document.querySelector('.m-row-body .m-row-meta')).toBeNull();
  });
});
