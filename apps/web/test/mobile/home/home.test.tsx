// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The 常用 pane: its cards count what the service says, each failed count alone reads 0, the
// sections follow the collaboration list and the user's tags, and the rows follow the preview count.

import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UserTag } from '@harbex/core';
import { HomePane } from '../../../src/mobile/pages/home/HomePane';
import { fileNode } from '../../support/frame';
import { renderMobile } from '../../support/mobile';
import { fail, ok, type Answer, type Route } from '../../support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const files = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => fileNode(String(100 + i), `${prefix}${i + 1}.txt`));

function homeRoutes(patch: Record<string, Route | Answer> = {}): Record<string, Route | Answer> {
  return {
    'GET /recent': (call) => ok({ list: files(Number(call.query.limit), '最近'), total: 30 }),
    'GET /trash': ok({ list: [], total: 3 }),
    'GET /starred': ok({ list: [], total: 5 }),
    'GET /shares': ok({ list: [], total: 2 }),
    'GET /shares/inbox': ok({ list: [], total: 4, unread_count: 1 }),
    'GET /collab': ok({ list: [], total: 0 }),
    ...patch,
  };
}

const card = (label: string) => [...document.querySelectorAll('.m-home-card')].find((el) => el.querySelector('.m-home-card-label')?.textContent === label);
const countOf = (label: string) => card(label)?.querySelector('.m-home-card-count')?.textContent;
const tags: UserTag[] = [{ name: '季度', color: '#2B6FFF' }];

describe('the home pane', () => {
  it('fills the cards from the service and hands the unread shares to the frame', async () => {
    const { api } = renderMobile(<HomePane active onChrome={vi.fn()} />, { api: { tags }, routes: homeRoutes() });
    await waitFor(() => expect(countOf('收藏')).toBe('5 个文件'));
    expect([countOf('资源分享'), countOf('标签'), countOf('回收站')]).toEqual(['2 个链接 · 1 未读', '1 个标签', '3 个项目']);
    expect(api.setShareUnread).toHaveBeenCalledWith(1);
    fireEvent.click(card('回收站')!);
    expect(api.push).toHaveBeenCalledWith({ id: 'trash' });
    fireEvent.click(card('资源分享')!);
    expect(api.openShares).toHaveBeenCalledTimes(1);
  });

  it.each([
    { after: 'the connection is lost', keeps: true },
    { after: 'the service refuses', keeps: false },
  ])('when $after, coming back to the pane keeps what it showed: $keeps', async ({ keeps }) => {
    let down = false;
    const answer = (route: Route | Answer): Route => (call) => {
      if (!down) return typeof route === 'function' ? route(call) : route;
      if (keeps) throw new TypeError('Failed to fetch');
      return fail(403, 10002, '没有权限');
    };
    const routes = Object.fromEntries(Object.entries(homeRoutes()).map(([key, route]) => [key, answer(route)]));
    const { rerender, service } = renderMobile(<HomePane active onChrome={vi.fn()} />, { routes });
    await waitFor(() => expect(countOf('收藏')).toBe('5 个文件'));
    await screen.findByText('最近1.txt');
    down = true;
    rerender(<HomePane active={false} onChrome={vi.fn()} />);
    rerender(<HomePane active onChrome={vi.fn()} />);
    await waitFor(() => expect(service.paths().filter((p) => p === 'GET /collab')).toHaveLength(2));
    if (keeps) {
      // The calls were made; their failures settle before the next turn of the event loop.
      await act(() => new Promise((settled) => setTimeout(settled, 0)));
      expect([countOf('收藏'), countOf('资源分享'), countOf('回收站')]).toEqual(['5 个文件', '2 个链接', '3 个项目']);
      expect(screen.getByText('最近1.txt')).toBeTruthy();
    } else {
      await waitFor(() => expect(countOf('收藏')).toBe('0 个文件'));
      expect(screen.getByText('还没有最近使用的文件')).toBeTruthy();
    }
  });

  it('reads a failed count as 0 and keeps the frame unread count when the inbox fails', async () => {
    const { api } = renderMobile(<HomePane active onChrome={vi.fn()} />, {
      api: { shareUnread: 6 },
      routes: homeRoutes({ 'GET /trash': fail(500, 10900, '回收站不可用'), 'GET /shares/inbox': fail(500, 10900, '收件箱不可用') }),
    });
    await waitFor(() => expect(countOf('收藏')).toBe('5 个文件'));
    expect([countOf('回收站'), countOf('资源分享')]).toEqual(['0 个项目', '2 个链接 · 6 未读']);
    expect(api.setShareUnread).not.toHaveBeenCalled();
    expect(api.toast).not.toHaveBeenCalled();
  });

  it('shows as many rows as the preview count, and still asks for 20 collaboration rows', async () => {
    const { service } = renderMobile(<HomePane active onChrome={vi.fn()} />, { api: { prefs: { home_preview: 4 } }, routes: homeRoutes() });
    await waitFor(() => expect(document.querySelectorAll('.m-home-rows [data-node-id]')).toHaveLength(4));
    expect(service.calls.find((c) => c.path === '/recent')?.query).toEqual({ limit: '4' });
    expect(service.calls.find((c) => c.path === '/collab')?.query).toEqual({ limit: '20' });
    // No collaboration files and a total of 0: no 协作 tab.
    expect(screen.queryByRole('tab', { name: '协作' })).toBeNull();
  });

  it('loads a tag section when it is chosen and falls back to 最近使用 once the tag is gone', async () => {
    const { api, rerender } = renderMobile(<HomePane active onChrome={vi.fn()} />, {
      api: { tags, prefs: { home_preview: 5 } },
      routes: homeRoutes({ 'GET /me/tag-nodes': ok({ list: files(9, '季度') }), 'GET /collab': ok({ list: files(1, '协作'), total: 1 }) }),
    });
    fireEvent.click(await screen.findByRole('tab', { name: '季度' }));
    await waitFor(() => expect(document.querySelectorAll('.m-home-rows [data-node-id]')).toHaveLength(5));
    expect(screen.getByRole('tab', { name: '协作' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '全部 ›' }));
    expect(api.push).toHaveBeenCalledWith({ id: 'tag', name: '季度' });

    api.tags = [];
    rerender(<HomePane active onChrome={vi.fn()} />);
    await waitFor(() => expect(screen.getByRole('tab', { name: '最近使用' }).getAttribute('aria-selected')).toBe('true'));
  });

  it('reads the tags again each time it is shown after the first, since deleting one sends no event', () => {
    const { api, rerender } = renderMobile(<HomePane active onChrome={vi.fn()} />, { routes: homeRoutes() });
    expect(api.reloadTags).not.toHaveBeenCalled();
    rerender(<HomePane active={false} onChrome={vi.fn()} />);
    rerender(<HomePane active onChrome={vi.fn()} />);
    expect(api.reloadTags).toHaveBeenCalledTimes(1);
  });
});
