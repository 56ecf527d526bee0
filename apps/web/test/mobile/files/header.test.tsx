// @vitest-environment jsdom

// What the pane asks the shared header to show: the pending tree, the folder's name with the way
// back to the root, the team-space switcher, the sort label and the collaboration note.

import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fileNode } from '../../support/frame';
import { ok } from '../../support/service';
import { folderNode, listing, renderPane, tap, waitRow } from './pane';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const space = (id: string, name: string, root: string) => ({ id, name, root_node_id: root });

describe('the team tab title', () => {
  it('before the frame enters the team root, only "团队空间" shows with placeholder rows', async () => {
    const { chrome } = renderPane({ variant: 'team', rows: [fileNode('5', '周报.docx')] });
    await waitFor(() => expect(chrome()).toEqual({ title: '团队空间' }));
    expect(document.querySelector('.m-skeleton')).toBeTruthy();
    expect(document.querySelector('.m-row')).toBeNull();
  });

  it.each([
    [1, false],
    [2, true],
  ])('with %i space(s) the title is a switcher: %s', async (count, switcher) => {
    const spaces = [space('1', '研发空间', '500'), space('2', '市场空间', '600')].slice(0, count);
    const { handle, chrome, api } = renderPane({
      variant: 'team',
      routes: {
        'GET /spaces': ok({ list: spaces, total: spaces.length }),
        'GET /nodes/500/children': listing([fileNode('8', '规划.docx')], { folder: { perm: 31 } }),
      },
    });
    act(() => handle.current!.enterRoot('500', '研发空间'));
    await waitRow('规划.docx');
    await waitFor(() => expect(chrome()?.title).toBe('研发空间'));
    await act(async () => undefined);
    expect(!!chrome()?.switcher).toBe(switcher);
    if (!switcher) {
      expect(chrome()?.onTitle).toBeUndefined();
      return;
    }
    act(() => chrome()!.onTitle!());
    const sheet = await screen.findByRole('dialog', { name: '团队空间' });
    fireEvent.click(within(sheet, '市场空间'));
    expect(api.enterRoot).toHaveBeenCalledWith('600', '市场空间');
  });
});

function within(root: HTMLElement, text: string): HTMLElement {
  const hit = [...root.querySelectorAll('button')].find((b) => b.textContent === text);
  if (!hit) throw new Error(`no button ${text}`);
  return hit;
}

describe('the personal title', () => {
  it('names the subfolder, jumps back to the root, and carries sort and note', async () => {
    const { chrome } = renderPane({
      rows: [folderNode('20', '资料')],
      routes: {
        'GET /nodes/20/children': listing([fileNode('21', '合同.pdf')], { folder: { perm: 15, collab_by: '李雷', collaborators: ['李雷'] } }),
      },
    });
    await waitRow('资料');
    expect(chrome()).toMatchObject({ title: '我的文件', sort: { label: '排序 · 名称 ↑' } });
    expect(chrome()?.onTitle).toBeUndefined();
    tap('资料');
    await waitRow('合同.pdf');
    await waitFor(() => expect(chrome()).toMatchObject({ title: '资料', note: '由李雷发起 · 可编辑', noteTone: 'other' }));
    expect(screen.getByRole('navigation', { name: '路径' }).textContent).toBe('我的文件资料');
    act(() => chrome()!.onTitle!());
    await waitRow('资料');
    expect(chrome()?.title).toBe('我的文件');
  });
});
