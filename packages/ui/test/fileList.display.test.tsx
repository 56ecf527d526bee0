// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { file, folder, Host, rowOf } from './fixtures';

afterEach(cleanup);

const heads = () => [...document.querySelectorAll('thead th')].map((th) => th.textContent);

describe('columns', () => {
  it('has no size column on a page of folders and one as soon as a file is shown', () => {
    const { rerender } = render(<Host nodes={[folder('a', 'A'), folder('b', 'B')]} mode="list" />);
    expect(heads()).toEqual(['', '名称', '创建者', '修改时间', '评论', '操作']);
    rerender(<Host nodes={[folder('a', 'A'), file('f', 'x.txt')]} mode="list" />);
    expect(heads()).toEqual(['', '名称', '大小', '创建者', '修改时间', '评论', '操作']);
  });

  it('drops creator and comments in the trash and offers only download, restore and purge', () => {
    render(<Host nodes={[file('f', 'x.txt')]} mode="list" variant="trash" actions={{ onDownload: vi.fn(), onRestore: vi.fn(), onPurge: vi.fn() }} />);
    expect(heads()).toEqual(['', '名称', '大小', '修改时间', '操作']);
    const actions = within(rowOf('f').querySelector('.c-actions') as HTMLElement).getAllByRole('button');
    expect(actions.map((b) => b.getAttribute('aria-label'))).toEqual(['下载', '恢复', '彻底删除']);
  });

  it('shows the sort arrow on the active head and makes heads clickable only with onSort', () => {
    const onSort = vi.fn();
    const { rerender } = render(<Host nodes={[file('f', 'x')]} mode="list" sort="mtime" order="desc" />);
    expect(screen.queryByRole('button', { name: /名称/ })).toBeNull();
    expect(heads()).toContain('修改时间↓');
    rerender(<Host nodes={[file('f', 'x')]} mode="list" sort="name" order="asc" onSort={onSort} />);
    expect(heads()).toContain('名称↑');
    fireEvent.click(screen.getByRole('button', { name: '大小' }));
    expect(onSort).toHaveBeenCalledWith('size');
  });
});

describe('row contents', () => {
  it('names the creator: own nodes, other people, and missing names', () => {
    render(
      <Host
        viewerId="me"
        mode="list"
        nodes={[
          file('p', 'personal.txt'),
          folder('t1', 'team', { space_id: '9', creator_id: 'me' }),
          file('t2', 'other.txt', { space_id: '9', creator_id: 'u2', creator_name: ' 李四 ' }),
          folder('t3', 'nobody', { space_id: '9', creator_id: 'u3' }),
        ]}
      />,
    );
    const creator = (id: string) => rowOf(id).querySelector('.creator') as HTMLElement;
    expect(creator('p').textContent).toBe('由我上传');
    expect(creator('t1').textContent).toBe('由我创建');
    expect([creator('t2').textContent, creator('t2').title]).toEqual(['李四', '由李四上传']);
    expect([creator('t3').textContent, creator('t3').title]).toEqual(['—', '由未知创建']);
  });

  it('writes the collaboration byline from the list faces and leaves inherited ones out when asked', () => {
    const mine = file('a', 'a.txt', { collaborators: ['甲'], perm: 1 | 4 });
    const theirs = file('b', 'b.txt', { collab_by: '王五', perm: 1 | 8, collab_inherited: true });
    const { rerender } = render(<Host mode="list" nodes={[mine, theirs]} />);
    const byline = (id: string) => rowOf(id).querySelector('.byline') as HTMLElement | null;
    expect(byline('a')?.textContent).toBe('由我发起 · 可下载');
    expect(byline('a')?.title).toBe('由我发起协作。可预览、评论和下载。不能修改。');
    expect(byline('b')?.textContent).toBe('由 王五 发起 · 可编辑');
    expect(byline('b')?.title).toBe('由 王五 发起协作。可上传、新建、重命名。不能删除，也不能再授权或分享。');
    rerender(<Host mode="list" nodes={[mine, theirs]} quietInheritedCollab />);
    expect(byline('b')).toBeNull();
    expect(rowOf('b').querySelector('.tag-chip')).toBeNull();
  });

  it('puts 协作 first among the tags, shows three chips and a +n chip', () => {
    const n = file('a', 'a.txt', { collaborators: ['甲', '乙', '丙', '丁'], tags: ['协作', '重要', '合同', '2024'] });
    render(<Host mode="list" nodes={[n]} tagColors={{ 重要: '#2B6FFF' }} />);
    const chips = [...rowOf('a').querySelectorAll('.row-tags > .tag-chip')] as HTMLElement[];
    expect(chips.map((c) => c.textContent)).toEqual(['协作', '重要', '合同']);
    expect(chips[0].title).toBe('协作标识，仅展示');
    expect(chips[1].style.color).toBe('rgb(255, 255, 255)');
    expect(rowOf('a').querySelector('.tag-more')?.textContent).toBe('+1');
    expect([...rowOf('a').querySelectorAll('.avatar-mini')].map((a) => a.textContent)).toEqual(['甲', '乙', '丙', '+']);
    fireEvent.mouseEnter(rowOf('a').querySelector('.avatars') as HTMLElement);
    expect(screen.getByRole('tooltip').textContent).toBe('甲乙丙丁');
  });

  it('labels a card tag with the first tag and the count, and hides tags on filter pages', () => {
    const n = file('a', 'a.txt', { tags: ['红', '蓝', '绿'] });
    const { rerender } = render(<Host mode="grid" nodes={[n]} />);
    expect(rowOf('a').querySelector('.card-tag')?.textContent).toBe('红等3个');
    rerender(<Host mode="grid" nodes={[n]} hideFileMarks />);
    expect(rowOf('a').querySelector('.card-tag')).toBeNull();
  });

  it('draws the editing mark and the control marks with their tips', () => {
    const n = file('a', 'a.docx', {
      editing: { names: ['甲', '乙'], extra: 3 },
      classification: 2,
      edit_mode: 'exclusive',
      lock: { holder_name: '丙', expires_at: '2024-06-01T12:00:00Z' },
      followed: true,
      content_status: 'hit',
      starred: true,
    });
    render(<Host mode="list" nodes={[n]} />);
    const marks = [...rowOf('a').querySelectorAll('.mark')].map((m) => m.getAttribute('aria-label'));
    expect(marks).toEqual(['甲、乙 等 5 人 正在在线编辑', '密级：已标密', '丙 正在独占编辑', '已关注，变更会通知', '内容受限']);
    expect(rowOf('a').querySelector('.star')?.textContent).toBe('★');
  });

  it('offers a comment count button only for files in a space or collaboration', () => {
    const onComments = vi.fn();
    render(<Host mode="list" nodes={[file('a', 'a.txt', { space_id: '3', comment_count: 4 }), file('b', 'b.txt')]} actions={{ onComments }} />);
    fireEvent.click(screen.getByRole('button', { name: '评论 4' }));
    expect(onComments.mock.calls[0][0].id).toBe('a');
    expect(rowOf('b').querySelector('.c-comments')?.textContent).toBe('');
  });

  it('shows the empty mark and the caller’s text when there is nothing to show', () => {
    render(<Host mode="list" nodes={[]} emptyText="回收站是空的" />);
    // Drawn, not an emoji that needs a colour-emoji font.
    expect(document.querySelector('.file-empty .empty-mark svg')).toBeTruthy();
    expect(screen.getByText('回收站是空的')).toBeTruthy();
  });
});

describe('the "更多" menu', () => {
  it('closes first and then runs the chosen entry', () => {
    const seen: boolean[] = [];
    const onShare = vi.fn(() => seen.push(screen.queryByRole('menu') === null));
    render(<Host mode="list" nodes={[file('a', 'a.txt')]} actions={{ onShare }} />);
    fireEvent.click(screen.getByLabelText('更多'));
    fireEvent.click(screen.getByRole('menuitem', { name: '分享' }));
    expect(seen).toEqual([true]);
  });

  it('closes on Escape, on a press outside and on scroll', () => {
    render(<Host mode="list" nodes={[file('a', 'a.txt')]} actions={{ onShare: vi.fn() }} />);
    const open = () => fireEvent.click(screen.getByLabelText('更多'));
    open();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    open();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    open();
    fireEvent.scroll(window);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
