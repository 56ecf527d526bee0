// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Comment, CommentReply, OrgTreeData, Version } from '@harbex/core';
import { AVATAR_COLORS, avatarColor, CommentsScreen, VersionsScreen } from '../../../src/mobile/pages/comments';
import { fileNode } from '../../support/frame';
import { renderMobile } from '../../support/mobile';
import { ok, type Call } from '../../support/service';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const FILE = fileNode('7', '方案.docx', { perm: 31 });
const TREE: OrgTreeData = {
  departments: [{ ext_id: 'hq', name: '总部', parent_ext_id: null }],
  members: [
    { id: '2', name: '李雷', dept_ext_id: 'hq' },
    { id: '3', name: '韩梅梅', dept_ext_id: 'hq' },
  ],
};

const reply = (id: string, extra: Partial<CommentReply> = {}): CommentReply => ({
  id,
  parent_id: 'c1',
  content: `回复${id}`,
  author_id: '2',
  author_name: '李雷',
  created_at: '2024-05-01T08:00:00Z',
  ...extra,
});

const comment = (id: string, extra: Partial<Comment> = {}): Comment => ({
  id,
  node_id: '7',
  content: `评论${id}`,
  author_id: '2',
  author_name: '李雷',
  mentions: [],
  replies: [],
  created_at: '2024-05-01T08:00:00Z',
  ...extra,
});

function threadRoutes(list: Comment[], onPost?: (call: Call) => void) {
  return {
    'GET /nodes/7/comments': ok({ list, total: list.length, has_more: false }),
    'POST /nodes/7/comments': (call: Call) => {
      onPost?.(call);
      return ok(comment('new'));
    },
    'GET /org/tree': ok(TREE),
    'GET /users/search': ok({ list: [] }),
  };
}

const member = async (name: string) => (await screen.findByText(name, { selector: '.m-pick-name' })).closest('[role="treeitem"]') as HTMLElement;
const input = () => screen.getByLabelText('评论内容') as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text, selectionStart: text.length, selectionEnd: text.length } });

describe('the composer', () => {
  it('an at sign after a space opens the picker once, and the comment carries the picked mentions', async () => {
    const posts: Call[] = [];
    const { api } = renderMobile(<CommentsScreen node={FILE} onBack={vi.fn()} />, { routes: threadRoutes([], (c) => posts.push(c)) });
    await screen.findByText('还没有评论，发一条吧');
    // Right after a Latin letter it is an address, not a mention.
    type('mail a@');
    expect(screen.queryByText('选择要@的成员')).toBeNull();
    type('请看 @');
    expect(await screen.findByText('选择要@的成员')).toBeTruthy();
    fireEvent.click(within(await member('李雷')).getByRole('button', { name: '选择' }));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    await waitFor(() => expect(input().value).toBe('请看 @李雷 '));
    // Typing on after the same at sign does not bring the picker back.
    type('请看 @李雷 好的');
    expect(screen.queryByText('选择要@的成员')).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送' })));
    expect(posts[0].body).toEqual({ content: '请看 @李雷 好的', mentions: ['2'] });
    expect(input().value).toBe('');
    expect(api.refreshFiles).toHaveBeenCalled();
  });

  it('drops a mention whose name was taken out of the text', async () => {
    const posts: Call[] = [];
    renderMobile(<CommentsScreen node={FILE} onBack={vi.fn()} />, { routes: threadRoutes([], (c) => posts.push(c)) });
    await screen.findByText('还没有评论，发一条吧');
    fireEvent.click(screen.getByRole('button', { name: '提及成员' }));
    fireEvent.click(within(await member('韩梅梅')).getByRole('button', { name: '选择' }));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    await waitFor(() => expect(input().value).toBe('@韩梅梅 '));
    type('没有提到谁');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送' })));
    expect(posts[0].body).toEqual({ content: '没有提到谁', mentions: [] });
  });

  it('2,001 characters are refused with a warning and nothing is sent', async () => {
    const posts: Call[] = [];
    const { api } = renderMobile(<CommentsScreen node={FILE} onBack={vi.fn()} />, { routes: threadRoutes([], (c) => posts.push(c)) });
    await screen.findByText('还没有评论，发一条吧');
    type('字'.repeat(2001));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送' })));
    expect(api.toast).toHaveBeenCalledWith('评论不超过 2000 字', 'warn');
    expect(posts).toEqual([]);
    expect(input().value).toHaveLength(2001);
  });

  it('replies to a comment, and a viewer without the right only reads', async () => {
    const posts: Call[] = [];
    const view = renderMobile(<CommentsScreen node={FILE} onBack={vi.fn()} />, { routes: threadRoutes([comment('c1')], (c) => posts.push(c)) });
    fireEvent.click(await screen.findByRole('button', { name: '回复' }));
    expect(screen.getByText('回复 李雷')).toBeTruthy();
    expect(input().placeholder).toBe('回复 @李雷');
    type('收到');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送' })));
    expect(posts[0].body).toEqual({ content: '收到', parent_id: 'c1', mentions: [] });
    view.unmount();
    renderMobile(<CommentsScreen node={{ ...FILE, perm: 0 }} onBack={vi.fn()} />, { routes: threadRoutes([comment('c1')]) });
    expect(await screen.findByText('你只能查看，不能发表评论。')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '回复' })).toBeNull();
  });
});

describe('the thread', () => {
  const five = comment('c1', { replies: ['r1', 'r2', 'r3', 'r4', 'r5'].map((id) => reply(id, { reply_to_name: id === 'r2' ? '韩梅梅' : undefined })) });

  it('shows two replies until 共 n 条回复 expands the thread; titles with the total', async () => {
    renderMobile(<CommentsScreen node={FILE} onBack={vi.fn()} />, { routes: threadRoutes([five, comment('c2', { author_id: '1', author_name: '' })]) });
    expect(await screen.findByText('回复r2')).toBeTruthy();
    expect(screen.getByText('评论 2')).toBeTruthy();
    expect(screen.queryByText('回复r3')).toBeNull();
    expect(screen.getAllByText('韩梅梅')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: '共 5 条回复' }));
    expect(screen.getByText('回复r5')).toBeTruthy();
    // Nameless and own: "用户", marked 我, deletable.
    const own = screen.getByText('评论c2').closest('.m-comment') as HTMLElement;
    expect(within(own).getByText('用户')).toBeTruthy();
    expect(within(own).getByText('我')).toBeTruthy();
  });

  it('a focused reply in a collapsed thread opens it and is marked', async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const { api } = renderMobile(<CommentsScreen node={FILE} commentId="r4" onBack={vi.fn()} />, { routes: threadRoutes([five]) });
    const target = (await screen.findByText('回复r4')).closest('.m-reply') as HTMLElement;
    await waitFor(() => expect(target.classList.contains('marked')).toBe(true));
    expect(scrolled).toHaveBeenCalledWith({ block: 'center' });
    expect(api.toast).not.toHaveBeenCalled();
  });

  it('a focused comment that is gone is said once', async () => {
    const view = renderMobile(<CommentsScreen node={FILE} commentId="gone" onBack={vi.fn()} />, { routes: threadRoutes([comment('c1')]) });
    await screen.findByText('评论c1');
    await waitFor(() => expect(view.api.toast).toHaveBeenCalledWith('评论不存在或已删除', 'warn'));
    view.rerender(<CommentsScreen node={FILE} commentId="gone" onBack={vi.fn()} />);
    expect(view.api.toast).toHaveBeenCalledTimes(1);
  });

  it('deletes after the confirmation, then reloads the thread and the files', async () => {
    let list = [comment('c1', { author_id: '1' })];
    const removed: string[] = [];
    const { api } = renderMobile(<CommentsScreen node={{ ...FILE, perm: 3 }} onBack={vi.fn()} />, {
      routes: {
        ...threadRoutes([]),
        'GET /nodes/7/comments': () => ok({ list, total: list.length }),
        'DELETE /comments/c1': () => {
          removed.push('c1');
          list = [];
          return ok(null);
        },
      },
    });
    const remove = await screen.findByRole('button', { name: '删除' });
    await act(async () => fireEvent.click(remove));
    expect(api.confirm).toHaveBeenCalledWith('删除评论', '删除后不能恢复。', '删除', true);
    expect(removed).toEqual(['c1']);
    expect(await screen.findByText('还没有评论，发一条吧')).toBeTruthy();
    expect(api.refreshFiles).toHaveBeenCalled();
  });

  it('names each author with a fixed colour from the sum of its characters', () => {
    expect(avatarColor('李雷')).toBe(AVATAR_COLORS[('李'.charCodeAt(0) + '雷'.charCodeAt(0)) % 6]);
    expect(avatarColor('')).toBe(AVATAR_COLORS[0]);
  });
});

describe('versions', () => {
  const versions: Version[] = [
    { no: 3, size: 2048, mtime: '2024-05-01T08:00:00Z', creator_name: '李雷' },
    { no: 2, size: 1024, mtime: '2024-04-01T08:00:00Z' },
  ];

  it('restores after the confirmation, then reloads the list and the files', async () => {
    const restored: string[] = [];
    const { api } = renderMobile(<VersionsScreen node={FILE} onBack={vi.fn()} />, {
      routes: {
        'GET /nodes/7/versions': ok({ list: versions, total: 2 }),
        'POST /nodes/7/versions/2/restore': (call: Call) => {
          restored.push(call.path);
          return ok(FILE);
        },
      },
    });
    expect(await screen.findByText('版本 3')).toBeTruthy();
    expect(screen.getByText(/^2 KB · .* · 李雷$/)).toBeTruthy();
    const row = screen.getByText('版本 2').closest('li') as HTMLElement;
    await act(async () => fireEvent.click(within(row).getByRole('button', { name: '恢复' })));
    expect(api.confirm).toHaveBeenCalledWith('恢复版本 2', '会把这一版写成新的当前版本，现在的内容仍留在历史里。', '恢复');
    expect(restored).toEqual(['/nodes/7/versions/2/restore']);
    expect(api.toast).toHaveBeenCalledWith('已恢复为新版本', 'ok');
    expect(api.refreshFiles).toHaveBeenCalled();
  });

  it('an empty history, and no restore without the edit right', async () => {
    const view = renderMobile(<VersionsScreen node={FILE} onBack={vi.fn()} />, { routes: { 'GET /nodes/7/versions': ok({ list: [], total: 0 }) } });
    expect(await screen.findByText('没有更早的版本')).toBeTruthy();
    view.unmount();
    renderMobile(<VersionsScreen node={{ ...FILE, perm: 1 }} onBack={vi.fn()} />, { routes: { 'GET /nodes/7/versions': ok({ list: versions, total: 2 }) } });
    await screen.findByText('版本 3');
    expect(screen.queryByRole('button', { name: '恢复' })).toBeNull();
  });
});
