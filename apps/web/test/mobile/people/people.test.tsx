// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Node, OrgTreeData, UserBrief } from '@harbex/core';
import { ORG_SEARCH_DELAY_MS } from '../../../src/app/org/useOrgDirectory';
import { PERSON_SEARCH_DELAY_MS } from '../../../src/app/share/usePersonSearch';
import { CollabPage } from '../../../src/mobile/pages/people/CollabScreen';
import { OrgPickerScreen, PersonPickerScreen, permButtonLabel, permTone } from '../../../src/mobile/pages/people';
import { fileNode } from '../../support/frame';
import { renderMobile } from '../../support/mobile';
import { fail, ok, type Call } from '../../support/service';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const TREE: OrgTreeData = {
  departments: [
    { ext_id: 'hq', name: '总部', parent_ext_id: null },
    { ext_id: 'rnd', name: '研发部', parent_ext_id: 'hq' },
    { ext_id: 'fe', name: '前端组', parent_ext_id: 'rnd' },
    // Its parent is not listed: it becomes a root.
    { ext_id: 'stray', name: '外派组', parent_ext_id: 'gone' },
  ],
  members: [
    { id: '2', name: '李雷', dept_ext_id: 'fe' },
    { id: '3', name: '韩梅梅', dept_ext_id: 'rnd' },
    { id: '4', name: '孙丽', dept_ext_id: 'ops' },
  ],
};
const ZHAO: UserBrief = { id: '9', name: '赵敏', department: '市场部', email: 'z***@harbex.test' };

const row = (name: string) => screen.getAllByRole('treeitem').find((el) => el.querySelector('.m-pick-name')?.textContent === name)!;

function orgRoutes(hits: UserBrief[] = [ZHAO]) {
  return { 'GET /org/tree': ok(TREE), 'GET /users/search': ok({ list: hits }) };
}

describe('the organisation picker', () => {
  it('roots start open; a stray parent makes a root; 未分配部门 opens but cannot be chosen', async () => {
    renderMobile(<OrgPickerScreen people={[]} onBack={vi.fn()} onConfirm={vi.fn()} />, { routes: orgRoutes() });
    await screen.findByText('总部');
    expect(row('外派组')).toBeTruthy();
    expect(row('研发部')).toBeTruthy();
    expect(screen.queryByText('前端组')).toBeNull();
    const none = row('未分配部门');
    expect(within(none).queryByRole('button', { name: '选择部门' })).toBeNull();
    // A root, so open; its name only closes it: nobody is chosen.
    expect(row('孙丽')).toBeTruthy();
    fireEvent.click(within(none).getByText('未分配部门'));
    expect(screen.queryByText('孙丽')).toBeNull();
    expect(screen.getByText('已选 0 人')).toBeTruthy();
    // Departments indent 16 px a level, members 20 px deeper than theirs.
    fireEvent.click(within(row('研发部')).getByRole('button', { name: '展开' }));
    expect(parseInt(row('韩梅梅').style.paddingLeft) - parseInt(row('研发部').style.paddingLeft)).toBe(20);
    expect(parseInt(row('前端组').style.paddingLeft) - parseInt(row('研发部').style.paddingLeft)).toBe(16);
  });

  it('searching a department name shows it opened with all its members; a name only the search finds lists the hits', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { service } = renderMobile(<OrgPickerScreen people={[]} onBack={vi.fn()} onConfirm={vi.fn()} />, { routes: orgRoutes() });
    await screen.findByText('总部');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '研发' } });
    expect(row('研发部')).toBeTruthy();
    expect(row('韩梅梅')).toBeTruthy();
    // 前端组 neither matches nor holds a match.
    expect(screen.queryByText('前端组')).toBeNull();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '赵' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ORG_SEARCH_DELAY_MS);
    });
    const hit = await screen.findByRole('listitem');
    expect(hit.textContent).toContain('市场部 · z***@harbex.test');
    expect(service.calls.find((c) => c.path === '/users/search')?.query).toMatchObject({ q: '赵', limit: '20' });
  });

  it('in people-only mode the footer counts no departments and 确定 returns none', async () => {
    const onConfirm = vi.fn();
    renderMobile(<OrgPickerScreen people={[]} depts={[{ kind: 'dept', dept_ext_id: 'hq', name: '总部' }]} peopleOnly onBack={vi.fn()} onConfirm={onConfirm} />, {
      routes: orgRoutes(),
    });
    await screen.findByText('总部');
    expect(screen.getByRole('button', { name: /返回 选择要@的成员/ })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '选择部门' })).toBeNull();
    // People-only: a department's name opens it instead of choosing it.
    fireEvent.click(within(row('研发部')).getByText('研发部'));
    fireEvent.click(within(row('韩梅梅')).getByRole('button', { name: '选择' }));
    expect(screen.getByText('已选 1 人')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(onConfirm).toHaveBeenCalledWith({ people: [{ kind: 'user', user_id: '3', name: '韩梅梅' }], depts: [] });
  });

  it('returns the chosen departments and people with their names; a chip removes itself', async () => {
    const onConfirm = vi.fn();
    renderMobile(<OrgPickerScreen people={[{ kind: 'user', user_id: '2' }]} onBack={vi.fn()} onConfirm={onConfirm} />, { routes: orgRoutes() });
    await screen.findByText('总部');
    fireEvent.click(within(row('研发部')).getByText('研发部'));
    fireEvent.click(within(row('研发部')).getByRole('button', { name: '展开' }));
    fireEvent.click(within(row('韩梅梅')).getByRole('button', { name: '选择' }));
    expect(screen.getByText('已选 2 人、1 个部门')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '移除 韩梅梅' }));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(onConfirm).toHaveBeenCalledWith({ people: [{ kind: 'user', user_id: '2', name: '李雷' }], depts: [{ kind: 'dept', dept_ext_id: 'rnd', name: '研发部' }] });
  });

  it('a failing tree read says so and leaves the search', async () => {
    const { api } = renderMobile(<OrgPickerScreen people={[]} onBack={vi.fn()} onConfirm={vi.fn()} />, {
      routes: { 'GET /org/tree': fail(500, 10901, '组织架构读取失败') },
    });
    await screen.findByText('还没有同步到组织，可以按姓名或邮箱搜索成员');
    expect(api.toast).toHaveBeenCalledWith('组织架构读取失败', 'err');
  });
});

describe('the person picker', () => {
  it.each([
    ['赵', false, '输入至少 2 个字，或完整的已验证邮箱'],
    ['z@', true, '赵敏'],
    ['赵敏', true, '赵敏'],
  ])('"%s" searches: %s', async (text, searches, shown) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { service } = renderMobile(<PersonPickerScreen people={[]} onBack={vi.fn()} onConfirm={vi.fn()} />, { routes: orgRoutes() });
    fireEvent.change(screen.getByRole('searchbox', { name: '搜索姓名或邮箱' }), { target: { value: text } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PERSON_SEARCH_DELAY_MS);
    });
    await screen.findByText(shown);
    expect(service.paths().includes('GET /users/search')).toBe(searches);
  });

  it('keeps the people passed in and adds a tapped hit at the end', async () => {
    const onConfirm = vi.fn();
    renderMobile(<PersonPickerScreen people={[{ kind: 'user', user_id: '5', name: '王强' }]} onBack={vi.fn()} onConfirm={onConfirm} />, { routes: orgRoutes() });
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '赵敏' } });
    fireEvent.click(await screen.findByText('赵敏', {}, { timeout: 2000 }));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(onConfirm).toHaveBeenCalledWith([
      { kind: 'user', user_id: '5', name: '王强' },
      { kind: 'user', user_id: '9', name: '赵敏' },
    ]);
  });
});

describe('the collaborators screen', () => {
  const NODE: Node = fileNode('50', '方案.docx');

  /** A service holding the node's collaborators, overwriting on POST as the real one does. */
  function collabService(initial: { user_id: string; name: string; perm: number }[]) {
    let list = [...initial];
    const posts: Call[] = [];
    return {
      posts,
      routes: {
        ...orgRoutes(),
        'GET /nodes/50/collaborators': () => ok({ list }),
        'POST /nodes/50/collaborators': (call: Call) => {
          posts.push(call);
          const body = call.body as { user_ids: string[]; perm: number };
          const names: Record<string, string> = { '2': '李雷', '3': '韩梅梅', '9': '赵敏' };
          for (const id of body.user_ids) {
            list = list.filter((r) => r.user_id !== id);
            list.push({ user_id: id, name: names[id] ?? id, perm: body.perm });
          }
          return ok({ list });
        },
        'DELETE /nodes/50/collaborators/3': () => {
          list = list.filter((r) => r.user_id !== '3');
          return ok(null);
        },
      },
    };
  }

  const pick = async (name: string) => {
    fireEvent.click(screen.getByRole('button', { name: '从组织选择' }));
    await screen.findByText('总部');
    expect(screen.getByRole('button', { name: /返回 选择协作者/ })).toBeTruthy();
    for (const dept of ['研发部', '前端组']) fireEvent.click(within(row(dept)).getByRole('button', { name: '展开' }));
    fireEvent.click(within(row(name)).getByRole('button', { name: '选择' }));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
  };

  it('after one collaborator is set to 仅查看, the next person added gets 仅查看', async () => {
    const fake = collabService([{ user_id: '3', name: '韩梅梅', perm: 15 }]);
    const { api } = renderMobile(<CollabPage node={NODE} onBack={vi.fn()} />, { routes: fake.routes });
    fireEvent.click(await screen.findByRole('button', { name: '韩梅梅 的权限' }));
    const sheet = screen.getByRole('dialog', { name: '韩梅梅 的权限' });
    expect(within(sheet).getByText('可编辑 · 当前')).toBeTruthy();
    fireEvent.click(within(sheet).getByText('仅查看'));
    await waitFor(() => expect(fake.posts).toHaveLength(1));
    expect(fake.posts[0].body).toEqual({ user_ids: ['3'], perm: 1 });
    await pick('李雷');
    await waitFor(() => expect(fake.posts).toHaveLength(2));
    expect(fake.posts[1].body).toEqual({ user_ids: ['2'], perm: 1 });
    await screen.findByRole('button', { name: '李雷 的权限' });
    expect(screen.getByRole('button', { name: '李雷 的权限' }).textContent).toBe('仅查看');
    expect(api.toast).toHaveBeenCalledWith('已添加协作者', 'ok');
    expect(api.refreshFiles).toHaveBeenCalledTimes(2);
  });

  it('picking oneself only warns and sends nothing', async () => {
    const fake = collabService([{ user_id: '3', name: '韩梅梅', perm: 15 }]);
    const { api } = renderMobile(<CollabPage node={NODE} onBack={vi.fn()} />, { routes: fake.routes, me: { id: '2' } });
    await screen.findByRole('button', { name: '韩梅梅 的权限' });
    await pick('李雷');
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已跳过自己和已在名单里的人', 'warn'));
    expect(fake.posts).toHaveLength(0);
  });

  it('removes after the confirmation, and a cancelled one sends nothing', async () => {
    const fake = collabService([{ user_id: '3', name: '韩梅梅', perm: 7 }]);
    const { api, service } = renderMobile(<CollabPage node={NODE} onBack={vi.fn()} />, { routes: fake.routes, answers: { confirms: [false, true] } });
    fireEvent.click(await screen.findByRole('button', { name: '移除' }));
    await waitFor(() => expect(api.confirm).toHaveBeenCalledWith('移除协作者', '不再与韩梅梅协作这个文件。', '移除', true));
    expect(service.paths()).not.toContain('DELETE /nodes/50/collaborators/3');
    fireEvent.click(screen.getByRole('button', { name: '移除' }));
    await screen.findByText('还没有协作者');
    expect(service.paths()).toContain('DELETE /nodes/50/collaborators/3');
    expect(api.refreshFiles).toHaveBeenCalledTimes(1);
  });

  it('filters by name; a failed load shows the failure with 重试', async () => {
    let failing = true;
    const fake = collabService([
      { user_id: '3', name: '韩梅梅', perm: 3 },
      { user_id: '77', name: '', perm: 31 },
    ]);
    const routes = { ...fake.routes, 'GET /nodes/50/collaborators': (call: Call) => (failing ? fail(500, 10901, '读取失败了') : (fake.routes['GET /nodes/50/collaborators'] as (c: Call) => ReturnType<typeof ok>)(call)) };
    renderMobile(<CollabPage node={NODE} onBack={vi.fn()} />, { routes, me: { has_org: false } as never });
    await screen.findByText('读取失败了');
    failing = false;
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    expect((await screen.findByRole('button', { name: '韩梅梅 的权限' })).className).toContain('comment');
    expect(screen.getByRole('button', { name: '77 的权限' }).textContent).toBe('可管理');
    expect(screen.getByRole('button', { name: '搜索姓名或邮箱' })).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: '搜索协作者' }), { target: { value: '77' } });
    expect(screen.queryByText('韩梅梅')).toBeNull();
    fireEvent.change(screen.getByRole('searchbox', { name: '搜索协作者' }), { target: { value: '没有' } });
    expect(screen.getByText('没有匹配的协作者')).toBeTruthy();
  });
});

describe('the permission button', () => {
  it.each([
    [1, '仅查看', 'view'],
    [3, '可评论', 'comment'],
    [7, '可下载', 'download'],
    [15, '可编辑', 'edit'],
    [31, '可管理', 'manage'],
    // An odd combination reads as its general short name.
    [1 | 8, '可编辑', 'edit'],
    [2, '仅查看', 'view'],
  ])('%i reads %s, toned %s', (perm, label, tone) => {
    expect(permButtonLabel(perm)).toBe(label);
    expect(permTone(perm)).toBe(tone);
  });
});
