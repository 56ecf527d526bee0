// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The transfer center inside the signed-in frame: the sidebar's page, the top bar's drawer and the
// active-transfer badges, against the page's real HTTP client.

import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { beginNativeDownload, clearFinishedNativeDownloads, failNativeDownload } from '@harbex/core';
import { TRANSFERS_NOTE } from '@harbex/ui';
import { renderFrame, resetFrame } from './support/frame';
import { ok } from './support/service';

const tasks = [
  { task_id: 't1', type: 'pack', status: 'in_progress', progress: 40, total: 5, processed: 2, created_at: '2024-01-01T00:00:00Z' },
  { task_id: 't2', type: 'copy', status: 'done', total: 3, processed: 3, created_at: '2024-01-01T00:00:00Z' },
];

afterEach(() => {
  cleanup();
  clearFinishedNativeDownloads();
  resetFrame();
});

function topBarButton() {
  return within(document.querySelector('.topbar') as HTMLElement).getByRole('button', { name: /传输中心/ });
}

describe('transfer center in the frame', () => {
  it('offers the transfers page in the sidebar and opens the drawer from the top bar', async () => {
    const { service } = renderFrame({ routes: { 'GET /tasks': ok({ list: tasks }) } });

    const nav = screen.getByRole('navigation', { name: '导航' });
    const entry = within(nav).getByRole('button', { name: /传输中心/ });
    // One active server task: both badges count it.
    await waitFor(() => expect(within(entry).getByText('1')).toBeTruthy());
    expect(within(topBarButton()).getByText('1')).toBeTruthy();

    const loads = service.paths().filter((p) => p === 'GET /tasks').length;
    fireEvent.click(entry);
    expect(await screen.findByText(TRANSFERS_NOTE)).toBeTruthy();
    expect(entry.getAttribute('aria-current')).toBe('page');
    // Opening the page reloads the task list.
    await waitFor(() => expect(service.paths().filter((p) => p === 'GET /tasks').length).toBeGreaterThan(loads));
    const page = document.querySelector('.content') as HTMLElement;
    expect(within(page).getByText('打包下载 · 5 项')).toBeTruthy();
    expect(within(page).getByRole('button', { name: '删除记录' })).toBeTruthy();

    expect(screen.queryByRole('dialog', { name: '传输中心' })).toBeNull();
    fireEvent.click(topBarButton());
    const drawer = await screen.findByRole('dialog', { name: '传输中心' });
    expect(within(drawer).getByText('打包下载')).toBeTruthy();
    expect(within(drawer).getByText('创建副本')).toBeTruthy();
    fireEvent.click(within(drawer).getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog', { name: '传输中心' })).toBeNull();
  });

  it('opens the drawer by itself for a new native download only', async () => {
    renderFrame();
    await waitFor(() => expect(topBarButton()).toBeTruthy());
    expect(screen.queryByRole('dialog', { name: '传输中心' })).toBeNull();

    let id = '';
    act(() => {
      id = beginNativeDownload('报告.pdf');
    });
    const drawer = await screen.findByRole('dialog', { name: '传输中心' });
    expect(within(drawer).getByText('报告.pdf')).toBeTruthy();
    expect(within(topBarButton()).getByText('1')).toBeTruthy();

    fireEvent.click(within(drawer).getByRole('button', { name: '关闭' }));
    // A change of a known download leaves the drawer closed.
    act(() => failNativeDownload(id, '网络中断'));
    expect(screen.queryByRole('dialog', { name: '传输中心' })).toBeNull();
    expect(within(topBarButton()).queryByText('1')).toBeNull();
  });
});
