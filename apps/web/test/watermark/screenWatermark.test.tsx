// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ScreenWatermark as Policy } from '@harbex/core';
import { ScreenWatermark } from '../../src/app/watermark/ScreenWatermark';

afterEach(() => {
  cleanup();
  document.body.className = '';
  vi.useRealTimers();
});

const layer = () => document.querySelector<HTMLElement>('.screen-watermark-layer');
const image = () => decodeURIComponent(layer()?.style.backgroundImage ?? '');

describe('ScreenWatermark', () => {
  it.each<[string, Policy | undefined]>([
    ['no policy', undefined],
    ['a policy switched off', { enabled: false, parts: [{ key: 'name', text: '演示用户' }] }],
    ['only empty texts', { enabled: true, parts: [{ key: 'name', text: ' ' }, { key: 'dept', text: '' }] }],
  ])('draws nothing for %s', (_, policy) => {
    render(<ScreenWatermark policy={policy} />);
    expect(document.querySelector('.screen-watermark')).toBeNull();
  });

  it('stays the body\'s last layer when another one opens after it, so it is drawn over its level', async () => {
    render(<ScreenWatermark policy={{ enabled: true, parts: [{ key: 'name', text: '演示用户' }] }} />);
    const editor = document.createElement('div');
    document.body.appendChild(editor);
    await vi.waitFor(() => expect(document.body.lastElementChild?.className).toBe('screen-watermark'));
    editor.remove();
    cleanup();
    expect(document.querySelector('.screen-watermark')).toBeNull();
  });

  it('is an inert layer hidden from assistive technology, and follows the dark theme', async () => {
    render(<ScreenWatermark policy={{ enabled: true, parts: [{ key: 'name', text: '演示用户 <a&b>' }] }} />);
    const host = document.querySelector('.screen-watermark')!;
    expect(host.getAttribute('aria-hidden')).toBe('true');
    expect(host.hasAttribute('inert')).toBe(true);
    expect(image()).toContain('&lt;a&amp;b&gt;');
    expect(image()).toContain('fill="#3e4a5c" fill-opacity="0.20"');
    await act(async () => void document.body.classList.add('dark'));
    expect(image()).toContain('fill="#e8edf5" fill-opacity="0.16"');
  });

  it('reads the time again every 30 s and changes the tile only with the minute', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 4, 6, 9, 5, 10));
    render(<ScreenWatermark policy={{ enabled: true, parts: [{ key: 'name', text: '演示用户' }, { key: 'time' }] }} />);
    expect(layer()!.parentElement!.dataset.text).toBe('演示用户 · 2024-05-06 09:05');
    const first = layer()!.style.backgroundImage;
    act(() => void vi.advanceTimersByTime(30_000));
    expect(layer()!.style.backgroundImage).toBe(first);
    act(() => void vi.advanceTimersByTime(30_000));
    expect(layer()!.parentElement!.dataset.text).toBe('演示用户 · 2024-05-06 09:06');
  });
});
