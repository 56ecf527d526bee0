// @vitest-environment jsdom

// Pull to refresh: the bar follows the finger, stiffens and caps; only a pull past the threshold
// reloads the folder, and the spinner then stays long enough to be seen.

import { act, cleanup, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PULL_COLLAPSE_MS, PULL_MAX, PULL_MIN_SPIN_MS, pullHeight } from '../../../src/mobile/pages/files/pull';
import { fileNode } from '../../support/frame';
import { pullBar, pullBy, renderPane, waitRow } from './pane';

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
});

/** The finger distance that pulls the bar to `h` px (below the stiff part). */
const fingerFor = (h: number) => h / 0.52;

describe('pullHeight', () => {
  it.each([
    [-10, 0],
    [0, 0],
    [100, 52],
    [149, 149 * 0.52],
    [150, 78],
    [190, 84],
    [1000, PULL_MAX],
  ])('a finger moved %i px pulls the bar %f px', (d, h) => {
    expect(pullHeight(d)).toBeCloseTo(h, 5);
  });
});

describe('the pane pulled', () => {
  const childrenCalls = (paths: string[]) => paths.filter((p) => p === 'GET /nodes/0/children').length;

  it('a 40 px pull collapses without asking the service again', async () => {
    const { service } = renderPane({ rows: [fileNode('5', '周报.docx')] });
    await waitRow('周报.docx');
    pullBy(fingerFor(40));
    expect(pullBar().style.height).toBe('0px');
    await act(async () => undefined);
    expect(childrenCalls(service.paths())).toBe(1);
  });

  it('a 50 px pull reloads and spins for at least 560 ms, then collapses', async () => {
    const { service } = renderPane({ rows: [fileNode('5', '周报.docx')] });
    await waitRow('周报.docx');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    pullBy(fingerFor(50));
    expect(pullBar().classList.contains('spinning')).toBe(true);
    expect(pullBar().style.height).toBe('52px');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(childrenCalls(service.paths())).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(PULL_MIN_SPIN_MS - 1));
    expect(pullBar().style.height).toBe('52px');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(pullBar().style.height).toBe('0px');
    expect(pullBar().classList.contains('spinning')).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(PULL_COLLAPSE_MS));
    expect(pullBar().classList.contains('spinning')).toBe(false);
  });

  it('a mostly sideways move abandons the pull', async () => {
    const { service } = renderPane({ rows: [fileNode('5', '周报.docx')] });
    await waitRow('周报.docx');
    const box = document.querySelector('.m-files-scroll') as HTMLElement;
    fireEvent.touchStart(box, { touches: [{ clientX: 100, clientY: 100 }] });
    fireEvent.touchMove(box, { touches: [{ clientX: 160, clientY: 130 }] });
    fireEvent.touchMove(box, { touches: [{ clientX: 160, clientY: 300 }] });
    fireEvent.touchEnd(box, { touches: [] });
    await act(async () => undefined);
    expect(childrenCalls(service.paths())).toBe(1);
  });
});
