// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The bell and the notification centre in the frame: the service's count is the only truth, only
// the newest fetch writes, and the centre's actions reach the service.

import { act, cleanup, fireEvent, renderHook, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Notification } from '@harbex/core';
import { useNotifications } from '../../src/app/notifications/useNotifications';
import { renderFrame, resetFrame } from '../support/frame';
import { fakeService, ok, type Call } from '../support/service';

afterEach(() => {
  cleanup();
  resetFrame();
});

const note = (i: number, extra: Partial<Notification> = {}): Notification => ({
  id: String(i),
  type: 'system',
  title: `公告 ${i}`,
  content: '',
  read: false,
  created_at: '2024-01-01T00:00:00Z',
  ...extra,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('useNotifications', () => {
  it('keeps the state of the newest of two refreshes whose replies arrive in reverse order', async () => {
    const replies = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    fakeService({ 'GET /notifications': async () => ok(await replies[n++].promise) });
    const { result } = renderHook(() => useNotifications(true));
    await act(async () => replies[0].resolve({ list: [note(1)], unread_count: 1 }));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.refresh();
      second = result.current.refresh();
    });
    await act(async () => {
      replies[2].resolve({ list: [note(3)], unread_count: 3 });
      await second;
      replies[1].resolve({ list: [note(2)], unread_count: 2 });
      await first;
    });
    expect(result.current.unread).toBe(3);
    expect(result.current.items.map((i) => i.id)).toEqual(['3']);
  });

  it('marks everything read without a request when nothing is unread, and refetches after a failed read', async () => {
    const service = fakeService({
      'GET /notifications': ok({ list: [note(1)], unread_count: 0 }),
      'POST /notifications/1/read': { status: 500, code: 10900, message: '内部错误' },
    });
    const { result } = renderHook(() => useNotifications(true));
    await waitFor(() => expect(result.current.items).toHaveLength(1));
    expect(await act(() => result.current.markAllRead())).toBe(0);
    expect(service.paths()).not.toContain('POST /notifications/read-all');
    await act(() => result.current.markRead('1'));
    // The read failed: the service's state is fetched again instead of a local revert.
    expect(service.paths().filter((p) => p === 'GET /notifications')).toHaveLength(2);
  });

  it('a disabled hook sends nothing', () => {
    const service = fakeService({});
    renderHook(() => useNotifications(false));
    expect(service.calls).toHaveLength(0);
  });
});

describe('the bell and the notification centre', () => {
  const hundredTwenty = Array.from({ length: 120 }, (_, i) => note(200 - i));

  it('shows 99+, lists the first 20 unread, and 全部已读 reports the service’s count', async () => {
    let unread = 120;
    const { service } = renderFrame({
      routes: {
        'GET /notifications': (c: Call) => ok({ list: unread ? hundredTwenty.slice(0, Number(c.query.page_size)) : [], total: unread, has_more: unread > 20, unread_count: unread }),
        'POST /notifications/read-all': () => ((unread = 0), ok({ updated: 120 })),
      },
    });
    const bell = await screen.findByRole('button', { name: '通知' });
    await waitFor(() => expect(within(bell).getByText('99+')).toBeTruthy());
    expect(bell.getAttribute('title')).toBe('通知（120 条未读）');
    fireEvent.click(bell);
    const drawer = await screen.findByRole('dialog', { name: '通知' });
    await waitFor(() => expect(within(drawer).getAllByRole('listitem')).toHaveLength(20));
    expect(service.calls.find((c) => c.path === '/notifications')?.query).toMatchObject({ page: '1', page_size: '20', unread_only: 'true' });
    fireEvent.click(within(drawer).getByRole('button', { name: '全部已读' }));
    expect(await screen.findByText('已将 120 条通知标为已读')).toBeTruthy();
    expect(within(bell).queryByText('99+')).toBeNull();
  });

  it('the centre pages, deletes the only card of a later page back to the page before, and answers an invitation', async () => {
    let items = Array.from({ length: 41 }, (_, i) => note(100 - i, { read: i > 0 }));
    items[0] = note(100, { invite_id: 'inv1', title: '邀请你加入「汀岚科技」', content: '同意后即可使用' });
    const page = (c: Call) => {
      const p = Number(c.query.page ?? 1);
      return ok({ list: items.slice((p - 1) * 20, p * 20), total: items.length, has_more: p * 20 < items.length, unread_count: items.filter((n) => !n.read).length });
    };
    const { service } = renderFrame({
      routes: {
        'GET /notifications': page,
        'DELETE /notifications/60': () => ((items = items.filter((n) => n.id !== '60')), ok(null)),
        'POST /auth/invites/inv1/reject': ok({ status: 'rejected' }),
      },
    });
    fireEvent.click(within(screen.getByRole('navigation', { name: '导航' })).getByRole('button', { name: /通知中心/ }));
    expect(await screen.findByText('共 41 条 · 第 1 / 3 页')).toBeTruthy();
    const invite = screen.getByText('邀请你加入「汀岚科技」').closest('li') as HTMLElement;
    expect(within(invite).getByText('同意后即可使用')).toBeTruthy();
    fireEvent.click(within(invite).getByRole('button', { name: '拒绝' }));
    expect(await screen.findByText('已拒绝邀请')).toBeTruthy();
    expect(service.paths()).toContain('POST /auth/invites/inv1/reject');

    fireEvent.click(screen.getByRole('button', { name: '下一页' }));
    fireEvent.click(await screen.findByRole('button', { name: '下一页' }));
    const last = await screen.findByText('公告 60');
    fireEvent.click(within(last.closest('li') as HTMLElement).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(screen.getByText(/第 2 \/ 2 页/)).toBeTruthy());
  });

  it('清空已读 with only unread notifications warns and sends nothing', async () => {
    const { service } = renderFrame({ routes: { 'GET /notifications': ok({ list: [note(1)], total: 1, unread_count: 1 }) } });
    fireEvent.click(within(screen.getByRole('navigation', { name: '导航' })).getByRole('button', { name: /通知中心/ }));
    fireEvent.click(await screen.findByRole('button', { name: '清空已读' }));
    expect(await screen.findByText('没有已读通知可清空')).toBeTruthy();
    expect(service.paths()).not.toContain('POST /notifications/clear-read');
  });
});
