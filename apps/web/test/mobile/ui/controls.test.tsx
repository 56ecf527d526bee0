// @vitest-environment jsdom

import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ActionList, ExitButton, FailState, Field, Page, Seg, Sheet, SkeletonList, SwitchRow, useDelayed, useSlow } from '../../../src/mobile/ui';
import { renderMobile } from '../../support/mobile';

const IM_UA = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/126 Mobile MorValeIM/3.2';

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.vexil;
});

describe('Sheet', () => {
  it('closes on the mask, never on a tap inside, and not at all when the mask is not closable', () => {
    const onClose = vi.fn();
    const outer = vi.fn();
    const { rerender } = render(
      <div onClick={outer}>
        <Sheet title="排序" onClose={onClose}>
          <button type="button">按名称</button>
        </Sheet>
      </div>,
    );
    fireEvent.click(screen.getByText('按名称'));
    fireEvent.click(screen.getByText('排序'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('m-mask'));
    expect(onClose).toHaveBeenCalledTimes(1);
    // The portal's clicks do not bubble on to the component that opened the sheet.
    expect(outer).not.toHaveBeenCalled();

    rerender(
      <Sheet title="排序" onClose={onClose} maskClosable={false}>
        <span />
      </Sheet>,
    );
    fireEvent.click(screen.getByTestId('m-mask'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('ActionList', () => {
  it('closes first, then runs the item; danger and hint shown; 取消 closes', () => {
    const order: string[] = [];
    function Menu() {
      const [open, setOpen] = useState(true);
      return open ? (
        <ActionList
          title="季度报告.docx"
          onClose={() => {
            order.push('close');
            setOpen(false);
          }}
          items={[
            { key: 'rename', label: '重命名', hint: '只改名称', onSelect: () => order.push('rename') },
            { key: 'delete', label: '删除', danger: true, onSelect: () => order.push('delete') },
          ]}
        />
      ) : null;
    }
    render(<Menu />);
    expect(screen.getByText('只改名称')).toBeTruthy();
    expect(screen.getByText('删除').closest('button')?.classList.contains('danger')).toBe(true);
    fireEvent.pointerDown(screen.getByText('重命名'));
    fireEvent.click(screen.getByText('重命名'), { detail: 1 });
    expect(order).toEqual(['close', 'rename']);

    cleanup();
    order.length = 0;
    render(<Menu />);
    fireEvent.pointerDown(screen.getByText('取消'));
    fireEvent.click(screen.getByText('取消'), { detail: 1 });
    expect(order).toEqual(['close']);
  });

  it('swallows only the first release after opening, until a new press', () => {
    const onClose = vi.fn();
    render(<ActionList items={[]} onClose={onClose} />);
    const mask = screen.getByTestId('m-mask');
    const up = new PointerEvent('pointerup', { bubbles: true, cancelable: true });
    mask.dispatchEvent(up);
    expect(up.defaultPrevented).toBe(true);
    fireEvent.click(mask, { detail: 1 });
    expect(onClose).not.toHaveBeenCalled();
    // A second click without a press is no longer swallowed.
    fireEvent.click(mask, { detail: 1 });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('lets a keyboard click through at once', () => {
    const onSelect = vi.fn();
    render(<ActionList items={[{ key: 'a', label: '重命名', onSelect }]} onClose={() => undefined} />);
    fireEvent.click(screen.getByText('重命名'), { detail: 0 });
    expect(onSelect).toHaveBeenCalled();
  });
});

describe('ExitButton', () => {
  it('is absent outside the IM web view', () => {
    renderMobile(<ExitButton />);
    expect(screen.queryByLabelText('退出')).toBeNull();
  });

  it('asks through the frame and closes the web view when confirmed', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(IM_UA);
    const closeApp = vi.fn();
    window.vexil = { closeApp };
    const { api } = renderMobile(<ExitButton />, { answers: { confirms: [false, true] } });
    await act(async () => fireEvent.click(screen.getByLabelText('退出')));
    expect(api.confirm).toHaveBeenCalledWith('退出云盘', '确定退出当前应用？', '退出');
    expect(closeApp).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByLabelText('退出')));
    expect(closeApp).toHaveBeenCalledTimes(1);
  });

  it('brings its own confirmation outside the frame, as a ghost button with a label', () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(IM_UA);
    const closeApp = vi.fn();
    window.vexil = { closeApp };
    render(<ExitButton label="退出应用" />);
    fireEvent.click(screen.getByText('退出应用'));
    expect(screen.getByText('确定退出当前应用？')).toBeTruthy();
    fireEvent.click(screen.getByText('取消'));
    expect(screen.queryByText('确定退出当前应用？')).toBeNull();
    fireEvent.click(screen.getByText('退出应用'));
    fireEvent.click(screen.getByRole('button', { name: '退出' }));
    expect(closeApp).toHaveBeenCalledTimes(1);
  });
});

describe('Page', () => {
  it('shows a back title when it can go back, else the bold title', () => {
    const onBack = vi.fn();
    const { rerender } = render(<Page title="回收站" onBack={onBack} extra={<button type="button">清空</button>} />);
    fireEvent.click(screen.getByRole('button', { name: '返回 回收站' }));
    expect(onBack).toHaveBeenCalled();
    expect(screen.getByText('清空')).toBeTruthy();
    rerender(<Page title="我的" />);
    expect(screen.getByRole('heading', { name: '我的' })).toBeTruthy();
  });
});

describe('waiting', () => {
  it('useDelayed turns on after the delay, at once for ms ≤ 0, and off with active', () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ active, ms }) => useDelayed(active, ms), { initialProps: { active: true, ms: 280 } });
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(280));
    expect(result.current).toBe(true);
    rerender({ active: false, ms: 280 });
    expect(result.current).toBe(false);
    rerender({ active: true, ms: 280 });
    expect(result.current).toBe(false);
    rerender({ active: true, ms: 0 });
    expect(result.current).toBe(true);
  });

  it('useSlow turns on after 3 s of loading', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useSlow(true));
    act(() => vi.advanceTimersByTime(2999));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(true);
  });

  it('SkeletonList draws its rows only after the delay', () => {
    vi.useFakeTimers();
    const { container } = render(<SkeletonList rows={3} />);
    expect(container.querySelector('.m-skeleton')).toBeNull();
    act(() => vi.advanceTimersByTime(280));
    expect(container.querySelectorAll('.m-skeleton-row')).toHaveLength(3);
  });

  it('FailState offers 重试', () => {
    const onRetry = vi.fn();
    render(<FailState text="加载失败" onRetry={onRetry} />);
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(onRetry).toHaveBeenCalled();
  });
});

describe('form controls', () => {
  it('Seg marks the chosen option, SwitchRow flips, Field reports typed text', () => {
    const onSeg = vi.fn();
    const onSwitch = vi.fn();
    const onField = vi.fn();
    render(
      <>
        <Seg label="主题" value="light" options={[{ id: 'light', label: '浅色' }, { id: 'dark', label: '深色' }]} onChange={onSeg} />
        <SwitchRow label="仅 Wi-Fi 上传" on={false} onChange={onSwitch} />
        <Field label="名称" value="" onChange={onField} placeholder="输入名称" />
      </>,
    );
    expect(screen.getByRole('radio', { name: '浅色' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('radio', { name: '深色' }));
    expect(onSeg).toHaveBeenCalledWith('dark');
    fireEvent.click(screen.getByRole('switch', { name: '仅 Wi-Fi 上传' }));
    expect(onSwitch).toHaveBeenCalledWith(true);
    fireEvent.change(screen.getByLabelText('名称'), { target: { value: ' a ' } });
    expect(onField).toHaveBeenCalledWith(' a ');
  });
});
