// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// Collaborators and spaces inside the frame: the row's "协作者" where the rights allow it, the
// sidebar's collaboration list once there is something in it, and the toolbar's "成员与授权"
// inside a space the user manages.

import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Node } from '@harbex/core';
import { fileNode, renderFrame, resetFrame } from '../support/frame';
import { ok } from '../support/service';

afterEach(() => {
  cleanup();
  resetFrame();
});

const row = (name: string) => [...document.querySelectorAll<HTMLElement>('[data-node-id]')].find((r) => r.textContent?.includes(name));
const listing = (...nodes: Node[]) => ok({ list: nodes, total: nodes.length, has_more: false });

async function menuOf(name: string) {
  await waitFor(() => expect(row(name)).toBeTruthy());
  fireEvent.click(within(row(name)!).getByRole('button', { name: '更多' }));
}

describe('the row action "协作者"', () => {
  it.each([
    ['a folder the user manages', true, fileNode('6', '资料', { node_type: 1 })],
    ['a file with download only', false, fileNode('7', '报价.xlsx', { perm: 7 })],
    ['a node whose collaboration comes from its folder', false, fileNode('8', '纪要.txt', { collab_inherited: true })],
  ])('on %s: offered %s', async (_what, offered, node) => {
    renderFrame({
      routes: {
        'GET /nodes/0/children': listing(node),
        [`GET /nodes/${node.id}/collaborators`]: ok({ list: [{ user_id: '2', name: '李雷', perm: 7, created_at: '' }] }),
      },
    });
    await menuOf(node.name);
    const item = screen.queryByRole('menuitem', { name: '协作者' });
    expect(!!item).toBe(offered);
    if (!item) return;
    fireEvent.click(item);
    const dialog = await screen.findByRole('dialog', { name: '协作者' });
    expect(await within(dialog).findByText('李雷')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: /^李雷 的权限 / }).textContent).toContain('可下载');
  });
});

describe('the collaboration list', () => {
  const tagsEntry = () => within(screen.getByRole('navigation', { name: '导航' })).getByRole('button', { name: '我的标签' });

  it('is offered once there is a collaboration and lists it on the tag page', async () => {
    const shared = fileNode('9', '合作项目', { node_type: 1, perm: 7, collab_by: '演示用户' });
    const { service } = renderFrame({ routes: { 'GET /collab': ok({ list: [shared], total: 1 }) } });
    await waitFor(() => expect(service.paths()).toContain('GET /collab'));
    fireEvent.click(tagsEntry());
    fireEvent.click(await screen.findByRole('menuitem', { name: '协作' }));
    await waitFor(() => expect(row('合作项目')).toBeTruthy());
    // The sidebar only asks whether there is any; the page asks for the list.
    const limits = service.calls.filter((c) => c.path === '/collab').map((c) => c.query.limit);
    expect(limits.at(-1)).toBe('200');
    expect(new Set(limits.slice(0, -1))).toEqual(new Set(['1']));
  });

  it('is not offered without one', async () => {
    const { service } = renderFrame({ routes: { 'GET /collab': ok({ list: [], total: 0 }) } });
    await waitFor(() => expect(service.paths()).toContain('GET /collab'));
    fireEvent.click(tagsEntry());
    expect(screen.queryByRole('menuitem', { name: '协作' })).toBeNull();
  });
});

describe('the toolbar inside a space', () => {
  const space = (my_role: number) => ({ id: '1', name: '产品团队', root_node_id: 'r1', my_role, visibility: 0, member_count: 1, quota: { used: 0, limit: 0 } });

  it.each([
    [1, true],
    [2, false],
  ])('with role %i offers "成员与授权": %s', async (role, offered) => {
    renderFrame({
      routes: {
        'GET /spaces': ok({ list: [space(role)] }),
        'GET /nodes/r1/children': ok({ list: [], folder: { perm: 15 } }),
        'GET /spaces/1/members': ok({ list: [{ user_id: '1', name: '演示用户', role: 1, source: 'manual' }] }),
        'GET /spaces/1/dept-grants': ok({ list: [] }),
      },
    });
    fireEvent.click(within(screen.getByRole('navigation', { name: '导航' })).getByRole('button', { name: /团队空间/ }));
    await screen.findByRole('button', { name: '上传到此空间' });
    const button = screen.queryByRole('button', { name: '成员与授权' });
    expect(!!button).toBe(offered);
    if (!button) return;
    fireEvent.click(button);
    const dialog = await screen.findByRole('dialog', { name: '产品团队 · 成员与授权' });
    expect(await within(dialog).findByText('演示用户')).toBeTruthy();
  });
});
