// @vitest-environment jsdom

// The one preference store: the newest reply wins, the service's answer replaces the local merge,
// and failures fall back to what is stored.

import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Preferences } from '@harbex/core';
import { usePreferences, type PreferenceService } from '../../src/app/preferences/usePreferences';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('usePreferences', () => {
  it('opens with defaults when the load fails, and is ready either way', async () => {
    const service: PreferenceService = { get: vi.fn(async () => Promise.reject(new Error('x'))), update: vi.fn() };
    const { result } = renderHook(() => usePreferences(true, service));
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.prefs).toEqual({});
  });

  it('loads nothing while disabled', () => {
    const service: PreferenceService = { get: vi.fn(async () => ({})), update: vi.fn() };
    const { result } = renderHook(() => usePreferences(false, service));
    expect(service.get).not.toHaveBeenCalled();
    expect(result.current.ready).toBe(false);
  });

  it('keeps the later of two quick changes whose replies come back in reverse order', async () => {
    const replies = [deferred<Preferences>(), deferred<Preferences>()];
    let n = 0;
    const service: PreferenceService = { get: vi.fn(async () => ({})), update: vi.fn(() => replies[n++].promise) };
    const { result } = renderHook(() => usePreferences(true, service));
    await waitFor(() => expect(result.current.ready).toBe(true));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.patch({ density: 'compact' });
    });
    expect(result.current.prefs.density).toBe('compact');
    act(() => {
      second = result.current.patch({ density: 'comfortable' });
    });
    await act(async () => {
      replies[1].resolve({ density: 'comfortable' });
      await second;
      replies[0].resolve({ density: 'compact' });
      await first;
    });
    expect(result.current.prefs).toEqual({ density: 'comfortable' });
  });

  it("takes the service's complete answer, even when it left a field out", async () => {
    const service: PreferenceService = { get: vi.fn(async () => ({ density: 'compact' as const })), update: vi.fn(async () => ({ density: 'compact' as const })) };
    const { result } = renderHook(() => usePreferences(true, service));
    await waitFor(() => expect(result.current.prefs.density).toBe('compact'));
    await act(() => result.current.patch({ default_sort: 'size' }));
    expect(result.current.prefs).toEqual({ density: 'compact' });
  });

  it('reads the stored values again after a failed write, without failing itself', async () => {
    const get = vi.fn(async () => ({ notify_share: true }));
    const service: PreferenceService = { get, update: vi.fn(async () => Promise.reject(new Error('保存失败'))) };
    const { result } = renderHook(() => usePreferences(true, service));
    await waitFor(() => expect(result.current.ready).toBe(true));
    await act(() => result.current.patch({ notify_share: false }));
    expect(result.current.prefs).toEqual({ notify_share: true });
    expect(get).toHaveBeenCalledTimes(2);
  });
});
