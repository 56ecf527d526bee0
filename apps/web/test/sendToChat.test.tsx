// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// "发送到会话" on the folder's rows: offered only in the IM host with a chat chooser, one card per
// choice, partial failures counted with the recipients the chooser gave but nobody can receive.

import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetJsSdkConfig } from '@harbex/core';
import { fileNode, renderFrame, resetFrame } from './support/frame';
import { ok } from './support/service';

const IM_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 tinglan(ABC_1) macos';
const row = (name: string) => [...document.querySelectorAll<HTMLElement>('[data-node-id]')].find((r) => r.textContent?.includes(name));
const listing = ok({ list: [fileNode('5', '周报.docx'), fileNode('6', '资料', { node_type: 1 })], total: 2, has_more: false });
const signature = ok({ appKey: 'k', timestamp: 1700000000, nonceStr: 'n', signature: 's', url: 'http://127.0.0.1:17321/harbex/', jsApiList: ['chooseChat'] });

/** The IM client's chat chooser, answering with `pick` (or failing with it). */
function imHost(choose: (call: { onSuccess: (d: unknown) => void; onFail: (e: unknown) => void }) => void) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(IM_UA);
  let ready: ((r: unknown) => void) | null = null;
  window.vexil = {
    config: () => setTimeout(() => ready?.({}), 0),
    ready: (handler) => (ready = handler),
    error: () => undefined,
    chooseChat: choose as never,
  };
}

async function menuOf(name: string) {
  await waitFor(() => expect(row(name)).toBeTruthy());
  fireEvent.click(within(row(name)!).getByRole('button', { name: '更多' }));
}

beforeEach(() => resetJsSdkConfig());
afterEach(() => {
  cleanup();
  resetFrame();
  delete window.vexil;
  vi.restoreAllMocks();
});

describe('send to chat', () => {
  it('is not offered in a browser', async () => {
    renderFrame({ routes: { 'GET /nodes/0/children': listing } });
    await menuOf('周报.docx');
    expect(screen.queryByRole('menuitem', { name: '发送到会话' })).toBeNull();
  });

  it.each([
    ['all delivered', { users: ['11'], groups: [{ sessionId: '90', type: 2 }] }, [], '已发送', 'ok'],
    ['one failed and one skipped', { users: ['11', '12', 'x'] }, ['12'], '已发送，2 个失败', 'warn'],
  ])('sends one card: %s', async (_what, picked, failed, text, kind) => {
    imHost(({ onSuccess }) => onSuccess(picked));
    const { service } = renderFrame({
      routes: { 'GET /nodes/0/children': listing, 'GET /auth/jssdk-config': signature, 'POST /nodes/5/im-card': ok({ sent: 1, failed }) },
    });
    await menuOf('周报.docx');
    fireEvent.click(await screen.findByRole('menuitem', { name: '发送到会话' }));
    await waitFor(() => expect(document.querySelector(`.toast-${kind}`)?.textContent).toContain(text));
    const cards = service.calls.filter((c) => c.path === '/nodes/5/im-card');
    expect(cards).toHaveLength(1);
    expect(service.calls.find((c) => c.path === '/auth/jssdk-config')?.query).toEqual({ url: 'http://127.0.0.1:17321/harbex/', jsApiList: 'chooseChat' });
  });

  it('is silent when the chooser is closed, and warns when nothing usable was chosen', async () => {
    let answer: (call: { onSuccess: (d: unknown) => void; onFail: (e: unknown) => void }) => void = ({ onFail }) => onFail({ code: -2, message: 'cancel' });
    imHost((call) => answer(call));
    const { service } = renderFrame({ routes: { 'GET /nodes/0/children': listing, 'GET /auth/jssdk-config': signature } });
    await menuOf('周报.docx');
    fireEvent.click(await screen.findByRole('menuitem', { name: '发送到会话' }));
    await waitFor(() => expect(service.calls.some((c) => c.path === '/auth/jssdk-config')).toBe(true));
    answer = ({ onSuccess }) => onSuccess({ users: ['abc'] });
    await menuOf('周报.docx');
    fireEvent.click(await screen.findByRole('menuitem', { name: '发送到会话' }));
    await waitFor(() => expect(document.querySelector('.toast-warn')?.textContent).toContain('没有可发送的会话'));
    expect(document.querySelectorAll('.toast')).toHaveLength(1);
    expect(service.calls.some((c) => c.path.endsWith('/im-card'))).toBe(false);
  });
});
