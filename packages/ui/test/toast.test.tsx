// @vitest-environment jsdom
import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toasts, useToast } from '../src/toast';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useToast', () => {
  it('removes every toast 3,000 ms after its own push', () => {
    const { result } = renderHook(() => useToast());
    act(() => result.current.push('已复制'));
    act(() => vi.advanceTimersByTime(1000));
    act(() => result.current.push('网络断开', 'err'));
    expect(result.current.items.map((t) => [t.text, t.kind])).toEqual([
      ['已复制', 'ok'],
      ['网络断开', 'err'],
    ]);
    act(() => vi.advanceTimersByTime(1999));
    expect(result.current.items).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.items.map((t) => t.text)).toEqual(['网络断开']);
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current.items).toEqual([]);
  });

  it('keeps one queue per owner with ids increasing across the page', () => {
    const a = renderHook(() => useToast());
    const b = renderHook(() => useToast());
    act(() => a.result.current.push('一'));
    act(() => b.result.current.push('二'));
    act(() => a.result.current.push('三'));
    expect(a.result.current.items.map((t) => t.text)).toEqual(['一', '三']);
    expect(b.result.current.items.map((t) => t.text)).toEqual(['二']);
    const ids = [a.result.current.items[0].id, b.result.current.items[0].id, a.result.current.items[1].id];
    expect([...ids].sort((x, y) => x - y)).toEqual(ids);
    expect(new Set(ids).size).toBe(3);
  });

  it('draws the kinds with their lead marks and no close button', () => {
    render(<Toasts items={[{ id: 1, text: '已保存', kind: 'ok' }, { id: 2, text: '请先选择', kind: 'warn' }]} />);
    expect(screen.getByText('已保存').parentElement?.className).toBe('toast toast-ok');
    expect(screen.getByText('请先选择').previousElementSibling?.textContent).toBe('!');
    expect(screen.queryByRole('button')).toBeNull();
  });
});
