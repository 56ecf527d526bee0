// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// A burst of realtime notices says "有一条新通知" once, and each notice still refreshes the bell.

import { renderHook } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { WS_EVENT } from '@harbex/shared';
import { NOTICE_TOAST_GAP_MS, useShellEvents } from '../../src/app/shell/useShellEvents';
import { fakeFrame } from '../support/frame';

afterEach(() => vi.useRealTimers());

it('toasts once per burst of notices and reloads on each', () => {
  vi.useFakeTimers();
  const { value, wrapper } = fakeFrame();
  const reloadNotifications = vi.fn();
  const { result } = renderHook(() => useShellEvents({ pageOfHash: () => null, dropTargetId: () => '0', reloadNotifications }), { wrapper });
  const notice = { type: 'event', event: WS_EVENT.NOTIFICATION, data: {}, seq: 1 } as const;
  for (let i = 0; i < 120; i += 1) result.current.onRealtime(notice);
  expect(value.toast).toHaveBeenCalledTimes(1);
  expect(reloadNotifications).toHaveBeenCalledTimes(120);
  vi.advanceTimersByTime(NOTICE_TOAST_GAP_MS);
  result.current.onRealtime(notice);
  expect(value.toast).toHaveBeenCalledTimes(2);
});
