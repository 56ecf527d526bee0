// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The phone's lists: search with its device-kept history, notifications that go where they
// point, tag removal with its count, and send to chat from a list's sheet.

import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetJsSdkConfig, type Notification } from '@harbex/core';
import { NodeListScreen } from '../../../src/mobile/pages/lists/NodeListScreen';
import { NotesScreen } from '../../../src/mobile/pages/lists/NotesScreen';
import { loadStarred } from '../../../src/mobile/pages/lists/loaders';
import { removeUserTag } from '../../../src/mobile/pages/lists/removeUserTag';
import { SEARCH_HISTORY_KEY } from '../../../src/mobile/pages/lists/searchHistory';
import { SearchScreen, TYPE_AHEAD_MS } from '../../../src/mobile/pages/lists/SearchScreen';
import { fileNode } from '../../support/frame';
import { mobileApi, renderMobile } from '../../support/mobile';
import { fail, fakeService, ok } from '../../support/service';

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const searchRoutes = (content: ReturnType<typeof ok> = ok({ list: [], total: 0 })) => ({
  'GET /search/files': (call: { query: Record<string, string> }) => ok({ list: [fileNode('5', `${call.query.q}-周报.docx`)], total: 1 }),
  'GET /search/content': content,
});

const input = () => screen.getByRole('searchbox', { name: '搜索文件名与正文' });
const submitWord = (word: string) => {
  fireEvent.change(input(), { target: { value: word } });
  fireEvent.click(screen.getByRole('button', { name: '搜索' }));
};
const hitNamed = (name: string) =>
  waitFor(() => {
    const hit = [...document.querySelectorAll('.m-hit-name')].find((el) => el.textContent === name);
    expect(hit).toBeTruthy();
    return hit!;
  });
const chips = () => [...document.querySelectorAll('.m-history-word')].map((el) => el.textContent);

describe('search', () => {
  it('keeps the newest eight of nine words, newest first, across a remount', async () => {
    const { unmount } = renderMobile(<SearchScreen onBack={vi.fn()} />, { routes: searchRoutes() });
    const words = ['一', '二', '三', '四', '五', '六', '七', '八', '九'];
    for (const word of words) {
      submitWord(word);
      await hitNamed(`${word}-周报.docx`);
    }
    expect(JSON.parse(window.localStorage.getItem(SEARCH_HISTORY_KEY)!)).toEqual(['九', '八', '七', '六', '五', '四', '三', '二']);
    unmount();

    renderMobile(<SearchScreen onBack={vi.fn()} />, { routes: searchRoutes() });
    expect(chips()).toEqual(['九', '八', '七', '六', '五', '四', '三', '二']);
    // Searching an older word again moves it to the front.
    fireEvent.click(screen.getByRole('button', { name: '五' }));
    await hitNamed('五-周报.docx');
    expect(JSON.parse(window.localStorage.getItem(SEARCH_HISTORY_KEY)!).slice(0, 2)).toEqual(['五', '九']);
  });

  it('removes one word or clears them all; a hit opens its folder or its collaborators', async () => {
    window.localStorage.setItem(SEARCH_HISTORY_KEY, JSON.stringify(['甲', '乙']));
    const { api } = renderMobile(<SearchScreen onBack={vi.fn()} />, { routes: searchRoutes() });
    fireEvent.click(within(screen.getByRole('button', { name: '甲' }).parentElement as HTMLElement).getByRole('button', { name: '删除' }));
    expect(chips()).toEqual(['乙']);
    fireEvent.click(screen.getByRole('button', { name: '全部清除' }));
    expect(screen.queryByText('搜索记录')).toBeNull();
    expect(JSON.parse(window.localStorage.getItem(SEARCH_HISTORY_KEY) ?? '[]')).toEqual([]);
    expect(api.toast).toHaveBeenCalledWith('已清空搜索记录', 'ok');

    submitWord('季度');
    const hit = (await hitNamed('季度-周报.docx')).closest('li') as HTMLElement;
    fireEvent.click(within(hit).getByRole('button', { name: '目录' }));
    expect(api.locate).toHaveBeenCalledWith(expect.objectContaining({ id: '5' }));
    fireEvent.click(within(hit).getByRole('button', { name: '协作者' }));
    expect(api.push).toHaveBeenCalledWith({ id: 'collab', node: expect.objectContaining({ id: '5' }) });
  });

  it('reads a malformed stored history as none', () => {
    window.localStorage.setItem(SEARCH_HISTORY_KEY, '{"not":"a list"}');
    renderMobile(<SearchScreen onBack={vi.fn()} />, { routes: searchRoutes() });
    expect(screen.queryByText('搜索记录')).toBeNull();
  });

  it('searches after a pause in typing without recording the word', async () => {
    vi.useFakeTimers();
    const { service } = renderMobile(<SearchScreen onBack={vi.fn()} />, { routes: searchRoutes() });
    fireEvent.change(input(), { target: { value: '季度' } });
    await act(async () => vi.advanceTimersByTime(TYPE_AHEAD_MS - 1));
    expect(service.paths()).not.toContain('GET /search/files');
    await act(async () => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    await hitNamed('季度-周报.docx');
    const names = service.calls.find((c) => c.path === '/search/files')!;
    const contents = service.calls.find((c) => c.path === '/search/content')!;
    expect([names.query, contents.query]).toEqual([
      { q: '季度', page: '1', page_size: '50' },
      { q: '季度', page: '1', page_size: '30' },
    ]);
    expect(window.localStorage.getItem(SEARCH_HISTORY_KEY)).toBeNull();
  });

  it('shows the name hits when the full-text search fails, and the failure only when both fail', async () => {
    const { unmount } = renderMobile(<SearchScreen onBack={vi.fn()} />, { routes: searchRoutes(fail(500, 10900, '全文检索不可用')) });
    submitWord('合同');
    const hits = await screen.findByRole('region', { name: '文件名命中' });
    expect(within(hits).getByText('文件名命中 · 1')).toBeTruthy();
    expect(hits.querySelector('.m-hit-mark')?.textContent).toBe('合同');
    expect(screen.queryByText('全文检索不可用')).toBeNull();
    expect(screen.queryByRole('region', { name: '正文命中' })).toBeNull();
    unmount();

    renderMobile(<SearchScreen onBack={vi.fn()} />, {
      routes: { 'GET /search/files': fail(500, 10900, '文件名检索不可用'), 'GET /search/content': fail(500, 10900, '全文检索不可用') },
    });
    submitWord('合同');
    expect(await screen.findByText('文件名检索不可用')).toBeTruthy();
    expect(screen.getByRole('button', { name: '重试' })).toBeTruthy();
  });
});

const note = (id: string, extra: Partial<Notification>): Notification => ({ id, type: 'system', title: `通知${id}`, read: false, created_at: '2024-01-01T00:00:00Z', ...extra });

describe('notifications', () => {
  it.each([
    ['a share', note('1', { type: 'share.inbox', share_id: '70' }), 'shares'],
    ['a mention', note('2', { type: 'comment.mention', node_id: '5', comment_id: '88' }), 'comment'],
  ])('opening %s marks it read and goes where it points', async (_what, item, where) => {
    const { api, service } = renderMobile(<NotesScreen onBack={vi.fn()} />, {
      routes: {
        'GET /notifications': ok({ list: [item], total: 1, unread_count: 1 }),
        [`POST /notifications/${item.id}/read`]: ok(null),
        'GET /nodes/5': ok(fileNode('5', '周报.docx')),
      },
    });
    fireEvent.click(await screen.findByText(item.title!));
    await waitFor(() => expect(service.paths()).toContain(`POST /notifications/${item.id}/read`));
    if (where === 'shares') {
      await waitFor(() => expect(api.openShares).toHaveBeenCalledTimes(1));
      expect(api.openShares).toHaveBeenCalledWith('inbox');
      expect(api.pop).toHaveBeenCalledTimes(1);
      expect(api.push).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(api.push).toHaveBeenCalledWith({ id: 'comments', node: expect.objectContaining({ id: '5' }), commentId: '88' }));
      expect(api.openShares).not.toHaveBeenCalled();
    }
    expect(api.refreshNotes).toHaveBeenCalled();
    expect(document.querySelector(`[data-note-id="${item.id}"]`)?.classList.contains('unread')).toBe(false);
  });

  it('a mention without a node says it cannot open the comment', async () => {
    const { api } = renderMobile(<NotesScreen onBack={vi.fn()} />, {
      routes: {
        'GET /notifications': ok({ list: [note('3', { type: 'comment.mention', comment_id: '9', read: true })], total: 1, unread_count: 0 }),
      },
    });
    fireEvent.click(await screen.findByText('通知3'));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('无法打开评论', 'warn'));
    expect(screen.queryByRole('button', { name: '全部已读' })).toBeNull();
  });
});

describe('tag removal', () => {
  it.each([
    ['a capped list counts "at least"', 200, 3, '这个标签挂在 至少 3 个文件上。删除后，这些文件上的标签会去掉，文件本身不会删除。'],
    ['a short list counts exactly', 5, 2, '这个标签挂在 2 个文件上。删除后，这些文件上的标签会去掉，文件本身不会删除。'],
    ['no own file', 4, 0, '没有文件使用这个标签。'],
  ])('%s', async (_what, listed, owned, body) => {
    const nodes = Array.from({ length: listed }, (_, i) => fileNode(String(i + 10), `f${i}`, { owner_id: i < owned ? '1' : '2' }));
    const service = fakeService({ 'GET /me/tag-nodes': ok({ list: nodes }), 'DELETE /me/tags': ok(null) });
    const api = mobileApi({}, { confirms: [true], prompts: [] });
    await expect(removeUserTag(api, '季度')).resolves.toBe(true);
    expect(api.confirm).toHaveBeenCalledWith('删除标签「季度」', body, '删除标签', true);
    expect(service.calls.find((c) => c.method === 'DELETE')?.query).toEqual({ name: '季度' });
    expect([api.reloadTags, api.refreshFiles, api.bumpLists].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length)).toEqual([1, 1, 1]);
  });
});

const rowMain = (id: string) => document.querySelector<HTMLElement>(`[data-node-id="${id}"] .m-row-main`)!;

/** Holds a finger on the row past the long-press time: selection starts and the row's sheet opens. */
async function longPress(id: string) {
  vi.useFakeTimers();
  fireEvent.pointerDown(rowMain(id), { clientX: 100, clientY: 10, pointerId: 1 });
  await act(async () => vi.advanceTimersByTime(500));
  fireEvent.pointerUp(rowMain(id), { clientX: 100, clientY: 10, pointerId: 1 });
  vi.useRealTimers();
}

describe('the starred list', () => {
  it('drops an unstarred row at once and brings it back by reloading when the service refuses', async () => {
    let refuse: (answer: ReturnType<typeof fail>) => void = () => undefined;
    const starred = [fileNode('5', '周报.docx', { starred: true }), fileNode('6', '月报.docx', { starred: true })];
    const { api, service } = renderMobile(<NodeListScreen title="收藏" onBack={vi.fn()} loader={loadStarred} locate dropOnUnstar />, {
      routes: {
        'GET /starred': ok({ list: starred, total: 2 }),
        'POST /nodes/5/star': () => new Promise((resolve) => (refuse = resolve)),
      },
    });
    await screen.findByText('周报.docx');
    await longPress('5');
    fireEvent.click(await screen.findByRole('button', { name: '取消收藏' }));
    await waitFor(() => expect(document.querySelector('[data-node-id="5"]')).toBeNull());
    expect(service.calls.find((c) => c.path === '/nodes/5/star')?.body).toEqual({ starred: false });
    refuse(fail(403, 10002, '没有权限'));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('没有权限', 'err'));
    await screen.findByText('周报.docx');
    expect(service.paths().filter((p) => p === 'GET /starred')).toHaveLength(2);
    expect(api.bumpLists).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'its only row empties the list', rows: ['周报.docx'], left: '没有内容' },
    { case: 'the checked one of two rows', rows: ['周报.docx', '月报.docx'], left: '月报.docx' },
  ])('leaves selection when un-starring $case', async ({ rows, left }) => {
    const onBack = vi.fn();
    const list = rows.map((name, at) => fileNode(String(5 + at), name, { starred: true }));
    renderMobile(<NodeListScreen title="收藏" onBack={onBack} loader={loadStarred} locate dropOnUnstar />, {
      routes: { 'GET /starred': ok({ list, total: list.length }), 'POST /nodes/5/star': ok(null) },
    });
    await screen.findByText('周报.docx');
    await longPress('5');
    expect(screen.getByText('已选 1')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: '取消收藏' }));
    await waitFor(() => expect(document.querySelector('[data-node-id="5"]')).toBeNull());
    await screen.findByText(left);
    await waitFor(() => expect(screen.getByRole('button', { name: '返回 收藏' })).toBeTruthy());
    expect(screen.queryByText(/^已选/)).toBeNull();
  });

  it('deletes the checked rows one by one after one confirmation, stopping at the first failure', async () => {
    const nodes = ['5', '6', '7'].map((id) => fileNode(id, `文件${id}.txt`));
    const { api, service } = renderMobile(<NodeListScreen title="最近" onBack={vi.fn()} loader={async () => nodes} locate />, {
      answers: { confirms: [true] },
      routes: { 'DELETE /nodes/5': ok(null), 'DELETE /nodes/6': fail(403, 10002, '没有权限'), 'DELETE /nodes/7': ok(null) },
    });
    await screen.findByText('文件5.txt');
    // The long press's sheet opens at once and is closed here; taps then check more rows.
    await longPress('5');
    fireEvent.click(await screen.findByRole('button', { name: '取消' }));
    for (const id of ['6', '7']) {
      fireEvent.pointerDown(rowMain(id), { clientX: 100, clientY: 10, pointerId: 2 });
      fireEvent.pointerUp(rowMain(id), { clientX: 100, clientY: 10, pointerId: 2 });
    }
    expect(screen.getByText('已选 3')).toBeTruthy();
    fireEvent.click(within(screen.getByRole('toolbar', { name: '批量操作' })).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('没有权限', 'err'));
    expect(api.confirm).toHaveBeenCalledWith('移入回收站', '会和子内容一起进入回收站。', '移入回收站', true);
    expect(service.paths().filter((p) => p.startsWith('DELETE'))).toEqual(['DELETE /nodes/5', 'DELETE /nodes/6']);
    await waitFor(() => expect(document.querySelector('[data-node-id="5"]')).toBeNull());
    expect(document.querySelector('[data-node-id="6"]')).toBeTruthy();
    expect(api.refreshFiles).toHaveBeenCalledTimes(1);
    expect(screen.getByText('最近')).toBeTruthy();
  });
});

const IM_UA = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 tinglan(ABC_1) android';
const signature = ok({ appKey: 'k', timestamp: 1700000000, nonceStr: 'n', signature: 's', url: 'http://127.0.0.1:17321/harbex/', jsApiList: ['chooseChat'] });

describe('send to chat from a list', () => {
  it.each([
    ['all delivered', [], '已发送', 'ok'],
    ['some failed', ['12', '13'], '已发送，2 个失败', 'warn'],
  ])('%s', async (_what, failed, text, kind) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(IM_UA);
    let ready: ((r: unknown) => void) | null = null;
    window.vexil = {
      config: () => setTimeout(() => ready?.({}), 0),
      ready: (handler) => (ready = handler),
      error: () => undefined,
      chooseChat: (({ onSuccess }: { onSuccess: (d: unknown) => void }) => onSuccess({ users: ['11', '12', '13'] })) as never,
    };
    resetJsSdkConfig();
    const { api, service } = renderMobile(<NodeListScreen title="收藏" onBack={vi.fn()} loader={loadStarred} locate dropOnUnstar />, {
      routes: {
        'GET /starred': ok({ list: [fileNode('5', '周报.docx', { starred: true })], total: 1 }),
        'GET /auth/jssdk-config': signature,
        'POST /nodes/5/im-card': ok({ sent: 3 - failed.length, failed }),
      },
    });
    await screen.findByText('周报.docx');
    await longPress('5');
    fireEvent.click(await screen.findByRole('button', { name: '发送到会话' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith(text, kind));
    expect(service.calls.find((c) => c.path === '/nodes/5/im-card')?.body).toEqual({ users: ['11', '12', '13'], groups: [] });
    delete window.vexil;
  });
});
