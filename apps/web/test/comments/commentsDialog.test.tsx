// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Comment, CommentListData, MentionBrief, Node } from '@harbex/core';
import { CommentsDialog } from '../../src/pc/comments/CommentsDialog';
import type { MentionPickerProps } from '../../src/pc/comments/MentionPicker';
import type { CommentApi } from '../../src/app/comments/useCommentThread';

afterEach(cleanup);

const file = (perm: number): Node => ({ id: 'n1', name: '需求说明.md', node_type: 2, size: 1, perm, mtime: '2024-01-01T00:00:00Z' }) as Node;
const comment = (id: string, extra: Partial<Comment> = {}): Comment => ({
  id,
  node_id: 'n1',
  content: `评论 ${id}`,
  author_id: 'u2',
  author_name: '李雷',
  mentions: [],
  replies: [],
  created_at: '2024-01-01T00:00:00Z',
  ...extra,
});

function fakeApi(pages: CommentListData[] = [{ list: [], total: 0, has_more: false }]) {
  let at = 0;
  return {
    list: vi.fn(async () => pages[Math.min(at++, pages.length - 1)]),
    create: vi.fn(async () => comment('new')),
    remove: vi.fn(async () => null),
  } satisfies CommentApi;
}

/** A picker that confirms the people the test hands it. */
function pickerWith(people: MentionBrief[]) {
  const opened = vi.fn();
  function Picker({ onConfirm }: MentionPickerProps) {
    opened();
    return (
      <button type="button" onClick={() => onConfirm(people)}>
        确认选择
      </button>
    );
  }
  return { Picker, opened };
}

function setup({ perm = 31, api = fakeApi(), people = [] as MentionBrief[], focusCommentId = undefined as string | undefined } = {}) {
  const onToast = vi.fn();
  const onChanged = vi.fn();
  const picker = pickerWith(people);
  const view = render(
    <CommentsDialog node={file(perm)} meId="u1" onClose={() => undefined} onToast={onToast} onChanged={onChanged} focusCommentId={focusCommentId} api={api} Picker={picker.Picker} />,
  );
  return { ...view, api, onToast, onChanged, picker };
}

const box = () => screen.getByRole('textbox', { name: '评论内容' }) as HTMLTextAreaElement;
const typeAt = (text: string, caret = text.length) => {
  const el = box();
  fireEvent.change(el, { target: { value: text, selectionStart: caret, selectionEnd: caret } });
};
const sendButton = () => screen.getByRole('button', { name: '发送' }) as HTMLButtonElement;

describe('rights', () => {
  it.each([
    ['view and comment', 3, true],
    ['the comment bit alone', 2, true],
    ['the view bit alone', 1, true],
    ['neither', 4, false],
  ])('with %s the editor and "回复" are %s', async (_, perm, writes) => {
    setup({ perm, api: fakeApi([{ list: [comment('c1')], total: 1, has_more: false }]) });
    await screen.findByText('评论 c1');
    expect(!!screen.queryByRole('textbox', { name: '评论内容' })).toBe(writes);
    expect(!!screen.queryByRole('button', { name: '回复' })).toBe(writes);
    expect(!!screen.queryByText('你只能查看，不能发表评论。')).toBe(!writes);
  });

  it('offers "删除" on own items and, to managers, on all', async () => {
    const list = { list: [comment('mine', { author_id: 'u1' }), comment('theirs')], total: 2, has_more: false };
    setup({ perm: 3, api: fakeApi([list]) });
    await screen.findByText('评论 theirs');
    expect(screen.getAllByRole('button', { name: '删除' })).toHaveLength(1);
    cleanup();
    setup({ perm: 31, api: fakeApi([list]) });
    await screen.findByText('评论 theirs');
    expect(screen.getAllByRole('button', { name: '删除' })).toHaveLength(2);
  });
});

describe('mentions', () => {
  it('opens the picker for an at sign after a space once, never inside an e-mail address', async () => {
    const { picker } = setup();
    await screen.findByText('还没有评论');
    typeAt('mail a@');
    expect(screen.queryByRole('button', { name: '确认选择' })).toBeNull();
    typeAt('mail a@b.cn @');
    expect(screen.getByRole('button', { name: '确认选择' })).toBeTruthy();
    expect(picker.opened).toHaveBeenCalled();
  });

  it('replaces the typed "@li" with both picked names, sends both ids, and drops a name deleted from the text', async () => {
    const people = [
      { id: 'u2', name: '李雷' },
      { id: 'u3', name: '韩梅梅' },
    ];
    const { api, onChanged } = setup({ people });
    await screen.findByText('还没有评论');
    typeAt('看 @');
    typeAt('看 @li');
    fireEvent.click(screen.getByRole('button', { name: '确认选择' }));
    expect(box().value).toBe('看 @李雷 @韩梅梅 ');
    await waitFor(() => expect(box().selectionStart).toBe('看 @李雷 @韩梅梅 '.length));

    typeAt('看 @李雷 你好');
    fireEvent.click(sendButton());
    await waitFor(() => expect(api.create).toHaveBeenCalledWith('n1', { content: '看 @李雷 你好', parent_id: undefined, mentions: ['u2'] }));
    await waitFor(() => expect(box().value).toBe(''));
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(api.list).toHaveBeenCalledTimes(2);
  });

  it('refuses 21 mentioned people', async () => {
    const people = Array.from({ length: 21 }, (_, i) => ({ id: `p${i}`, name: `人${i}` }));
    const { api, onToast } = setup({ people });
    await screen.findByText('还没有评论');
    fireEvent.click(screen.getByRole('button', { name: '提及成员' }));
    fireEvent.click(screen.getByRole('button', { name: '确认选择' }));
    fireEvent.click(sendButton());
    expect(onToast).toHaveBeenCalledWith('提及的人数过多', 'warn');
    expect(api.create).not.toHaveBeenCalled();
  });
});

describe('the editor', () => {
  it('disables sending at 2,001 characters and counts them', async () => {
    setup();
    await screen.findByText('还没有评论');
    typeAt('字'.repeat(2000));
    expect(sendButton().disabled).toBe(false);
    expect(screen.getByText('2000 / 2000')).toBeTruthy();
    typeAt('字'.repeat(2001));
    expect(sendButton().disabled).toBe(true);
    expect(screen.getByText('2001 / 2000')).toBeTruthy();
  });

  it('answers a reply with its own id and shows whom a reply answers', async () => {
    const top = comment('c1', {
      replies: [{ id: 'r1', parent_id: 'c1', content: '第二层', author_id: 'u3', author_name: '韩梅梅', reply_to_name: '李雷', created_at: '2024-01-01T00:00:00Z' }],
    });
    const { api } = setup({ api: fakeApi([{ list: [top], total: 1, has_more: false }]) });
    await screen.findByText('第二层');
    expect(screen.getByText('回复 李雷')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: '回复' })[1]);
    expect(box().placeholder).toBe('回复 韩梅梅，@ 可提及成员');
    typeAt('好的');
    fireEvent.click(sendButton());
    await waitFor(() => expect(api.create).toHaveBeenCalledWith('n1', { content: '好的', parent_id: 'r1', mentions: [] }));
  });

  it('keeps the draft when sending fails', async () => {
    const api = fakeApi();
    api.create.mockRejectedValueOnce(new Error('没有评论权限'));
    const { onToast } = setup({ api });
    await screen.findByText('还没有评论');
    typeAt('草稿');
    fireEvent.click(sendButton());
    await waitFor(() => expect(onToast).toHaveBeenCalledWith('没有评论权限', 'err'));
    expect(box().value).toBe('草稿');
  });
});

describe('the thread', () => {
  it('says how many are not shown beyond the first 50', async () => {
    const list = Array.from({ length: 50 }, (_, i) => comment(`c${i}`));
    setup({ api: fakeApi([{ list, total: 61, has_more: true }]) });
    expect(await screen.findByText('仅显示最近 50 条，共 61 条')).toBeTruthy();
  });

  it('marks the focused comment for a moment and scrolls it into view', async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const top = comment('c1', { replies: [{ id: 'r9', parent_id: 'c1', content: '被指向的回复', author_id: 'u3', created_at: '2024-01-01T00:00:00Z' }] });
      setup({ api: fakeApi([{ list: [top], total: 1, has_more: false }]), focusCommentId: 'r9' });
      const item = (await screen.findByText('被指向的回复')).closest('.comment-item')!;
      await waitFor(() => expect(item.className).toContain('marked'));
      expect(scrolled).toHaveBeenCalledWith({ block: 'center' });
      // The mark's timer is started by an effect after the marked render: let it run first.
      await act(async () => undefined);
      act(() => void vi.advanceTimersByTime(2400));
      expect(item.className).not.toContain('marked');
    } finally {
      vi.useRealTimers();
    }
  });

  it('warns once about a focused comment that is gone, even after the list reloads', async () => {
    const { onToast } = setup({ focusCommentId: 'gone' });
    await screen.findByText('还没有评论');
    typeAt('新评论');
    fireEvent.click(sendButton());
    await waitFor(() => expect(box().value).toBe(''));
    expect(onToast.mock.calls.filter(([text]) => text === '评论不存在或已删除')).toEqual([['评论不存在或已删除', 'warn']]);
  });
});
