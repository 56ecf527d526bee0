// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { NavKey } from '@harbex/ui';
import { useKeptPages } from '../src/pc/frame/KeptPages';
import type { PcPage } from '../src/pc/pages/types';

const View = () => null;
const pages = { files: { View }, ask: { View, keepMounted: true } } as Partial<Record<NavKey, PcPage>>;

describe('useKeptPages', () => {
  it('mounts a kept page on first visit, then waits and finishes out of sight until the user returns', () => {
    const { result, rerender } = renderHook(({ nav, searching }: { nav: NavKey; searching: boolean }) => useKeptPages(nav, searching, pages), {
      initialProps: { nav: 'files' as NavKey, searching: false },
    });
    expect(result.current.opened).toEqual([]);
    rerender({ nav: 'ask', searching: false });
    expect([result.current.opened, result.current.active]).toEqual([['ask'], 'ask']);

    act(() => result.current.report('ask', true));
    expect(result.current.signals.ask).toBeUndefined();
    rerender({ nav: 'files', searching: false });
    expect([result.current.opened, result.current.active, result.current.signals.ask]).toEqual([['ask'], null, 'waiting']);
    act(() => result.current.report('ask', false));
    expect(result.current.signals.ask).toBe('done');

    // A search over the page counts as away; coming back clears the mark.
    rerender({ nav: 'ask', searching: true });
    expect(result.current.signals.ask).toBe('done');
    rerender({ nav: 'ask', searching: false });
    expect(result.current.signals.ask).toBeUndefined();
  });

  it('marks nothing for work that ended before the user left', () => {
    const { result, rerender } = renderHook(({ nav }: { nav: NavKey }) => useKeptPages(nav, false, pages), { initialProps: { nav: 'ask' as NavKey } });
    act(() => result.current.report('ask', true));
    act(() => result.current.report('ask', false));
    rerender({ nav: 'files' });
    expect(result.current.signals.ask).toBeUndefined();
  });
});
