// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// Collaborators and spaces: the tiers a stored permission reads as, optimistic writes where only
// the newest reply counts, the add watchdog, the spaces page and the manage dialog's fields.

import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { leavesNoManager, newCollaborators, permChoices, permLabel, splitUserIds, viewTier } from '@harbex/core';
import { GRANT_WATCHDOG_MS, useCollaborators } from '../../src/app/collaborators/useCollaborators';
import { CollaboratorsDialog } from '../../src/pc/collaborators';
import { SpaceManageDialog } from '../../src/pc/pages/teams/SpaceManageDialog';
import { fail, fakeService, ok } from '../support/service';
import { renderFrame, resetFrame } from '../support/frame';

afterEach(() => {
  cleanup();
  resetFrame();
  vi.useRealTimers();
});

// The shared select is a button with a list box: its text is the chosen label.
// A select's button is named by its label followed by the value it shows.
const select = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name} `) });
const optionsOf = (name: string) => {
  fireEvent.click(select(name));
  const labels = screen.getAllByRole('option').map((o) => o.textContent);
  fireEvent.click(select(name));
  return labels;
};
const choose = (name: string, label: string) => {
  fireEvent.click(select(name));
  fireEvent.click(screen.getByRole('option', { name: label }));
};

const person = (user_id: string, name: string, perm: number) => ({ user_id, name, perm });

describe('permission tiers', () => {
  it.each([
    [1, 3, '仅查看', 4],
    [3, 3, '仅查看', 4],
    [7, 7, '可下载', 4],
    [31, 31, '可管理', 4],
    [5, 5, '查看 / 下载', 5],
    [24, 24, '编辑 / 管理', 5],
  ])('perm %i reads as tier %i "%s" with %i choices', (perm, tier, label, choices) => {
    expect(viewTier(perm)).toBe(tier);
    expect(permLabel(tier)).toBe(label);
    expect(permChoices(perm)).toHaveLength(choices);
  });

  it('drops oneself and listed people from a pick, and ids at full-width commas and blanks', () => {
    const picked = [{ user_id: 'me', name: '我' }, { user_id: '2', name: '李雷' }, { user_id: '3', name: '韩梅梅' }, { name: '无 id' }];
    expect(newCollaborators(picked, 'me', [{ user_id: '2' }])).toEqual({ fresh: [{ user_id: '3', name: '韩梅梅' }], skipped: true });
    expect(splitUserIds('11，12 13,,14')).toEqual(['11', '12', '13', '14']);
    expect(splitUserIds('  ')).toEqual([]);
  });

  it.each([
    ['removing the only manager', [['a', 1], ['b', 2]], 'a', null, true],
    ['demoting the only manager', [['a', 1]], 'a', 3, true],
    ['the only manager staying manager', [['a', 1]], 'a', 1, false],
    ['removing one of two managers', [['a', 1], ['b', 1]], 'a', null, false],
    ['removing a member', [['a', 1], ['b', 2]], 'b', null, false],
  ] as const)('%s', (_, rows, who, role, expected) => {
    const members = rows.map(([user_id, r]) => ({ user_id, role: r }));
    expect(leavesNoManager(members, who, role)).toBe(expected);
  });
});

describe('the collaborators dialog', () => {
  it('shows a stored tier, changes it by overwriting and removes a person', async () => {
    const service = fakeService({
      'GET /nodes/9/collaborators': ok({ list: [person('2', '李雷', 1), person('3', '韩梅梅', 5)] }),
      'POST /nodes/9/collaborators': (call) => ok({ list: [person('2', '李雷', (call.body as { perm: number }).perm), person('3', '韩梅梅', 5)] }),
      'DELETE /nodes/9/collaborators/3': ok(null),
    });
    const toast = vi.fn();
    render(<CollaboratorsDialog node={{ id: '9', name: '文档' }} meId="1" onClose={() => undefined} onToast={toast} />);
    expect((await screen.findByRole('button', { name: /^李雷 的权限 / })).textContent).toBe('仅查看');
    expect(optionsOf('李雷 的权限')).toEqual(['仅查看', '可下载', '可编辑', '可管理']);
    expect(optionsOf('韩梅梅 的权限')).toEqual(['仅查看', '可下载', '可编辑', '可管理', '查看 / 下载']);
    const han = select('韩梅梅 的权限');
    expect(screen.getByText('已选择').textContent).toContain('2');

    choose('李雷 的权限', '可编辑');
    await waitFor(() => expect(service.calls.at(-1)?.body).toEqual({ user_ids: ['2'], perm: 15 }));
    fireEvent.click(within(han.closest('li')!).getByRole('button', { name: '移除' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('已移除 韩梅梅', 'ok'));
    expect(screen.queryByText('韩梅梅')).toBeNull();
  });

  it.each([
    [true, '从组织架构选择'],
    [false, '搜索姓名或邮箱'],
  ])('with an organisation %s the add button reads "%s"; an empty list says so', async (hasOrg, label) => {
    fakeService({ 'GET /nodes/9/collaborators': ok({ list: [] }) });
    render(<CollaboratorsDialog node={{ id: '9', name: '文档' }} meId="1" hasOrg={hasOrg} onClose={() => undefined} onToast={() => undefined} />);
    expect(await screen.findByText('还没有协作者')).toBeTruthy();
    expect(screen.getByRole('button', { name: label })).toBeTruthy();
    expect(select('授权权限').textContent).toBe('可下载');
  });
});

describe('collaborator writes', () => {
  it('frees the add after the watchdog with the new people listed, and keeps a newer change over a late reply', async () => {
    let releaseAdd: (() => void) | null = null;
    const replies: string[] = [];
    fakeService({
      'GET /nodes/9/collaborators': ok({ list: [] }),
      'POST /nodes/9/collaborators': (call) => {
        const perm = (call.body as { perm: number }).perm;
        replies.push(String(perm));
        // The first add hangs until released; its late list must not paint over the newer change.
        if (perm === 7) return new Promise((resolve) => (releaseAdd = () => resolve(ok({ list: [person('2', '李雷', 7)] }))));
        return ok({ list: [person('2', '李雷', perm)] });
      },
    });
    const { result } = renderHook(() => useCollaborators('9', () => undefined));
    await waitFor(() => expect(result.current.loading).toBe(false));
    vi.useFakeTimers({ shouldAdvanceTime: true });
    act(() => void result.current.grant([{ user_id: '2', name: '李雷' }], 7));
    expect(result.current.rows).toEqual([person('2', '李雷', 7)]);
    expect(result.current.busy).toBe(true);
    act(() => vi.advanceTimersByTime(GRANT_WATCHDOG_MS));
    expect(result.current.busy).toBe(false);
    await act(() => result.current.setPerm(result.current.rows[0], 3));
    expect(result.current.rows[0].perm).toBe(3);
    await act(async () => releaseAdd!());
    expect(result.current.rows[0].perm).toBe(3);
  });

  it('reloads from the service after a failed change', async () => {
    let stored = [person('2', '李雷', 7)];
    const toast = vi.fn();
    fakeService({
      'GET /nodes/9/collaborators': () => ok({ list: stored }),
      'POST /nodes/9/collaborators': () => {
        stored = [person('2', '李雷', 15)];
        return fail(500, 10900, '内部错误');
      },
    });
    const { result } = renderHook(() => useCollaborators('9', toast));
    await waitFor(() => expect(result.current.rows).toHaveLength(1));
    await act(() => result.current.setPerm(result.current.rows[0], 3));
    expect(toast).toHaveBeenCalledWith('内部错误', 'err');
    await waitFor(() => expect(result.current.rows[0].perm).toBe(15));
  });
});

const space = (id: string, name: string, my_role: number, extra = {}) => ({ id, name, root_node_id: `r${id}`, my_role, visibility: 0, member_count: 3, quota: { used: 1024, limit: 0 }, ...extra });

describe('team spaces', () => {
  it('enters the only space at once and draws no list', async () => {
    const { service } = renderFrame({ routes: { 'GET /spaces': ok({ list: [space('1', '产品团队', 2)] }), 'GET /nodes/r1/children': ok({ list: [], folder: { perm: 15 } }) } });
    fireEvent.click(within(screen.getByRole('navigation', { name: '导航' })).getByRole('button', { name: /团队空间/ }));
    await waitFor(() => expect(service.paths()).toContain('GET /nodes/r1/children'));
    expect(screen.queryByText(/默认「团队空间」全员可看/)).toBeNull();
  });

  it('with two spaces shows a manager "进入", "成员与授权" and "解散", others only "进入"', async () => {
    renderFrame({ routes: { 'GET /spaces': ok({ list: [space('1', '产品团队', 1), space('2', '市场活动', 3, { visibility: 1, quota: { used: 0, limit: 2048 } })] }) } });
    fireEvent.click(within(screen.getByRole('navigation', { name: '导航' })).getByRole('button', { name: /团队空间/ }));
    const mine = (await screen.findByText('产品团队')).closest('li')!;
    expect(within(mine).getAllByRole('button').map((b) => b.textContent)).toEqual(['进入', '成员与授权', '解散']);
    expect(mine.textContent).toContain('仅授权可见 · 3 位成员 · 本空间已用 1 KB / 公共池 未分配 · 我是空间管理员');
    const other = screen.getByText('市场活动').closest('li')!;
    expect(within(other).getAllByRole('button').map((b) => b.textContent)).toEqual(['进入']);
    expect(other.textContent).toContain('全员可见');
    expect(screen.getByText('2 个')).toBeTruthy();
  });

  it('the manage dialog adds four ids, sends nothing for a blank field and keeps department members', async () => {
    const service = fakeService({
      'GET /spaces/1/members': ok({ list: [{ user_id: '5', name: '王强', role: 2, source: 'manual' }, { user_id: '6', name: '李雷', role: 3, source: 'dept', dept_name: '研发部' }] }),
      'GET /spaces/1/dept-grants': ok({ list: [{ dept_ext_id: 'rnd', dept_name: '研发部', role: 3 }] }),
      'POST /spaces/1/members': ok(null),
      'POST /spaces/1/dept-grants': ok(null),
    });
    const toast = vi.fn();
    const changed = vi.fn();
    render(<SpaceManageDialog space={space('1', '产品团队', 1) as never} formatBytes={(n) => `${n} B`} onToast={toast} onClose={() => undefined} onChanged={changed} />);
    const lilei = (await screen.findByText('李雷')).closest('li')!;
    expect(lilei.textContent).toContain('部门继承 · 研发部');
    expect(within(lilei).queryByRole('button', { name: '移除成员' })).toBeNull();
    expect(within(screen.getByText('王强').closest('li')!).getByRole('button', { name: '移除成员' })).toBeTruthy();
    expect(screen.getByText(/公共池未分配/)).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '添加' }));
    const field = screen.getByLabelText('用户 ID');
    fireEvent.change(field, { target: { value: '11，12 13,,14' } });
    fireEvent.click(screen.getByRole('button', { name: '添加' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('已添加成员', 'ok'));
    expect(service.calls.filter((c) => c.method === 'POST').map((c) => c.body)).toEqual([{ user_ids: ['11', '12', '13', '14'], role: 2 }]);
    expect((field as HTMLInputElement).value).toBe('');

    fireEvent.change(screen.getByLabelText('部门 ext_id'), { target: { value: 'market' } });
    fireEvent.click(screen.getByRole('button', { name: '授权' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('已授权部门', 'ok'));
    expect(service.calls.find((c) => c.path.endsWith('/dept-grants') && c.method === 'POST')?.body).toEqual({ dept_ext_id: 'market', role: 2 });
    expect(changed).toHaveBeenCalledTimes(2);
  });
});
