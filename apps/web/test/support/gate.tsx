// What the sign-in gates of both interfaces are tested with: a signed-out service, and the
// sign-in on the login card after the slow notice's time has passed.

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { expect, vi } from 'vitest';
import type { ReactElement } from 'react';
import { BOOT_RETRY_MS } from '../../src/app/session/useSignInGate';
import { fail, fakeService, ok } from './service';

export const SIGNED_OUT = {
  'GET /auth/me': fail(401, 10001, '未登录'),
  'POST /auth/refresh': fail(401, 10001, '未登录'),
  'GET /auth/options': ok({ registration_enabled: true, invite_enabled: false, mail_ready: true }),
};

/**
 * Waits past the slow notice on the login card, signs in, and checks that the session check that
 * follows shows the plain skeleton, then the frame (`data-testid="frame"`). Needs real timers
 * restored afterwards.
 */
export async function signInAfterLongWait(app: ReactElement, me: unknown) {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let checks = 0;
  let answer!: (a: ReturnType<typeof ok>) => void;
  fakeService({
    ...SIGNED_OUT,
    'GET /auth/me': () => (++checks === 1 ? fail(401, 10001, '未登录') : new Promise((r) => (answer = r))),
    'POST /auth/email/login': ok({ user: me }),
  });
  render(app);
  await screen.findByRole('heading', { name: '登录' });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(BOOT_RETRY_MS + 1000);
  });
  fireEvent.change(screen.getByPlaceholderText('name@company.com'), { target: { value: 'demo@harbex.test' } });
  fireEvent.change(screen.getByPlaceholderText('输入密码'), { target: { value: 'harbex2024' } });
  fireEvent.click(screen.getByRole('button', { name: '登录' }));
  await waitFor(() => expect(checks).toBe(2));
  expect(screen.getByLabelText('正在加载')).toBeTruthy();
  expect(screen.queryByRole('dialog')).toBeNull();
  await act(async () => answer(ok(me)));
  expect(await screen.findByTestId('frame')).toBeTruthy();
}
