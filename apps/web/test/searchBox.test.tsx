// @vitest-environment jsdom

import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEARCH_DEBOUNCE_MS, useSearchBox } from '../src/app/search/useSearchBox';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('useSearchBox', () => {
  it('commits 350 ms after the last key, once, with the trimmed text and default scope and sort', () => {
    const { result } = renderHook(() => useSearchBox());
    act(() => result.current.type('周'));
    act(() => vi.advanceTimersByTime(200));
    act(() => result.current.type('周报 '));
    act(() => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS - 1));
    expect(result.current.search).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.search).toEqual({ q: '周报', scope: 'all', sort: 'relevance', page: 1 });
    expect(result.current.meta).toEqual({ total: 0, loading: true });
  });

  it('sends one query for the same text twice and keeps the chosen scope for the next text', () => {
    const { result } = renderHook(() => useSearchBox());
    act(() => result.current.type('计划'));
    act(() => result.current.submit());
    const first = result.current.search;
    act(() => result.current.refine({ scope: 'my' }));
    const refined = result.current.search;
    expect(refined).toMatchObject({ q: '计划', scope: 'my', page: 1 });
    act(() => result.current.type('计划'));
    act(() => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    expect(result.current.search).toBe(refined);
    expect(first).not.toBe(refined);
    act(() => result.current.type('纪要'));
    act(() => result.current.submit());
    expect(result.current.search).toEqual({ q: '纪要', scope: 'my', sort: 'relevance', page: 1 });
  });

  it('ends the search when the box is left blank, and clearing stops a pending commit', () => {
    const { result } = renderHook(() => useSearchBox());
    act(() => result.current.openBox());
    act(() => result.current.type('报表'));
    act(() => result.current.submit());
    act(() => result.current.type(''));
    act(() => result.current.blur());
    expect(result.current.search).toBeNull();
    expect(result.current.shown).toBe(false);

    act(() => result.current.type('草稿'));
    act(() => result.current.clear());
    act(() => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS * 2));
    expect(result.current.search).toBeNull();
    expect(result.current.draft).toBe('');
  });
});
