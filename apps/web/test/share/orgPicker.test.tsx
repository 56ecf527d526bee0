// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OrgTreeData, UserBrief } from '@harbex/core';
import { OrgPickerDialog, ORG_SEARCH_DELAY_MS, PersonPickerDialog, type OrgPickerApi } from '../../src/pc/pickers/org';
import { PERSON_SEARCH_DELAY_MS } from '../../src/app/share/usePersonSearch';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const TREE: OrgTreeData = {
  departments: [
    { ext_id: 'hq', name: '总部', parent_ext_id: null },
    { ext_id: 'rnd', name: '研发部', parent_ext_id: 'hq' },
    { ext_id: 'fe', name: '前端组', parent_ext_id: 'rnd' },
    // Its own parent: it must show as a root, not hang the picker.
    { ext_id: 'loop', name: '环形部', parent_ext_id: 'loop' },
  ],
  members: [
    { id: '1', name: '李雷', dept_ext_id: 'fe' },
    { id: '2', name: '韩梅梅', dept_ext_id: 'rnd' },
    { id: '3', name: '孙丽', dept_ext_id: 'ops' },
  ],
};

const hit: UserBrief = { id: '9', name: '赵敏', department: '市场部', email: 'z***@harbex.test' };

function api(extra: Partial<OrgPickerApi> = {}): OrgPickerApi {
  return { orgTree: vi.fn(async () => TREE), search: vi.fn(async () => ({ list: [hit] })), ...extra };
}

const item = (name: string) => screen.getAllByRole('treeitem').find((el) => el.textContent?.includes(name))!;

describe('the organisation picker', () => {
  it('opens the roots, counts members once, and keeps the unassigned ones untickable', async () => {
    render(<OrgPickerDialog people={[]} onClose={() => undefined} onConfirm={() => undefined} onToast={() => undefined} api={api()} />);
    await screen.findByText('总部');
    expect(item('总部').textContent).toContain('2 人');
    expect(item('环形部').textContent).toContain('0 人');
    expect(within(item('未分配部门')).queryByRole('checkbox')).toBeNull();
    expect(screen.queryByText('前端组')).toBeNull();
    fireEvent.click(within(item('研发部')).getByRole('button', { name: '展开' }));
    expect(item('前端组')).toBeTruthy();
    expect(item('韩梅梅').style.paddingLeft).toBe(`${26 + 14 * 2}px`);
  });

  it('confirms the targets passed in first, then the ticks in ticking order, with names from the tree (over a stale one passed in) and the hits', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const onConfirm = vi.fn();
    const stub = api();
    render(
      <OrgPickerDialog people={[{ kind: 'user', user_id: '2', name: '韩梅（旧名）' }]} depts={[{ kind: 'dept', dept_ext_id: 'x', name: '旧部门' }]} onClose={() => undefined} onConfirm={onConfirm} onToast={() => undefined} api={stub} />,
    );
    await screen.findByText('总部');
    fireEvent.click(within(item('总部')).getByRole('checkbox'));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'z@harbex.test' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ORG_SEARCH_DELAY_MS);
    });
    expect(stub.search).toHaveBeenCalledWith('z@harbex.test', 20);
    const row = (await screen.findByText('赵敏')).closest<HTMLElement>('[role="listitem"]')!;
    expect(row.textContent).toContain('市场部 · z***@harbex.test');
    fireEvent.click(within(row).getByRole('checkbox'));
    expect(screen.getByText('已选 2 人、2 个部门')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(onConfirm).toHaveBeenCalledWith({
      people: [
        { kind: 'user', user_id: '2', name: '韩梅梅' },
        { kind: 'user', user_id: '9', name: '赵敏' },
      ],
      depts: [
        { kind: 'dept', dept_ext_id: 'x', name: '旧部门' },
        { kind: 'dept', dept_ext_id: 'hq', name: '总部' },
      ],
    });
  });

  it('a department name shows it with its members and its ancestors open; people-only has no department boxes', async () => {
    render(<OrgPickerDialog people={[]} peopleOnly onClose={() => undefined} onConfirm={() => undefined} onToast={() => undefined} api={api()} />);
    await screen.findByText('总部');
    expect(screen.getByPlaceholderText('搜索姓名或邮箱')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '前端' } });
    expect(item('总部')).toBeTruthy();
    expect(item('李雷')).toBeTruthy();
    expect(screen.queryByText('韩梅梅')).toBeNull();
    expect(within(item('前端组')).queryByRole('checkbox')).toBeNull();
  });

  it('reports a tree failure as an error toast and says when nothing matches', async () => {
    const onToast = vi.fn();
    render(
      <OrgPickerDialog people={[]} onClose={() => undefined} onConfirm={() => undefined} onToast={onToast} api={api({ orgTree: async () => Promise.reject(new Error('组织读取失败')), search: async () => ({ list: [] }) })} />,
    );
    await screen.findByText('还没有同步到组织，可以按姓名或邮箱搜索成员');
    expect(onToast).toHaveBeenCalledWith('组织读取失败', 'err');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: ' 无人 ' } });
    expect(screen.getByText('没有匹配「无人」的部门或成员')).toBeTruthy();
  });
});

describe('the person picker', () => {
  it('sends nothing for one character, sends an e-mail from its first character, and keeps ticking order', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const search = vi.fn(async () => ({ list: [hit, { id: '4', name: '王强' }] }));
    const onConfirm = vi.fn();
    render(<PersonPickerDialog people={[{ kind: 'user', user_id: '1', name: '李雷' }]} onClose={() => undefined} onConfirm={onConfirm} search={search} />);
    const field = screen.getByRole('searchbox', { name: '搜索姓名或邮箱' });
    fireEvent.change(field, { target: { value: '赵' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PERSON_SEARCH_DELAY_MS * 2);
    });
    expect(search).not.toHaveBeenCalled();
    expect(screen.getByText('输入至少 2 个字，或完整的已验证邮箱')).toBeTruthy();
    fireEvent.change(field, { target: { value: '@' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PERSON_SEARCH_DELAY_MS);
    });
    expect(search).toHaveBeenCalledWith('@', 20);
    fireEvent.click(within((await screen.findByText('王强')).closest('label')!).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: '移除 李雷' }));
    fireEvent.click(within(screen.getByText('赵敏').closest('label')!).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(onConfirm).toHaveBeenCalledWith([
      { kind: 'user', user_id: '4', name: '王强' },
      { kind: 'user', user_id: '9', name: '赵敏' },
    ]);
  });

  it('shows "查找失败，请重试" when the search fails', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<PersonPickerDialog people={[]} onClose={() => undefined} onConfirm={() => undefined} search={async () => Promise.reject(new Error('x'))} />);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '李雷' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PERSON_SEARCH_DELAY_MS);
    });
    expect(await screen.findByText('查找失败，请重试')).toBeTruthy();
  });
});
