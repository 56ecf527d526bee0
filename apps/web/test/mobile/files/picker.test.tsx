// @vitest-environment jsdom

// The folder picker: only folders, "选这里" needs the edit right and a path clear of the nodes
// being moved, and a new folder opens at once.

import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FolderPicker } from '../../../src/mobile/pages/files';
import { fileNode } from '../../support/frame';
import { renderMobile } from '../../support/mobile';
import { ok } from '../../support/service';
import { folderNode, listing } from './pane';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const routes = {
  'GET /nodes/0/children': listing([folderNode('10', '项目'), folderNode('11', '归档'), fileNode('12', '说明.txt')]),
  'GET /nodes/10/children': listing([folderNode('20', '设计')], { folder: { perm: 31 } }),
  'GET /nodes/20/children': listing([], { folder: { perm: 31 } }),
  'GET /nodes/11/children': listing([], { folder: { perm: 1 } }),
};

function picker(blocked: string[] = []) {
  const onPick = vi.fn();
  const onClose = vi.fn();
  const view = renderMobile(<FolderPicker title="移动到" blocked={blocked} onPick={onPick} onClose={onClose} />, { routes: { ...routes, 'POST /nodes': ok(folderNode('30', '新建文件夹')), 'GET /nodes/30/children': listing([], { folder: { perm: 31 } }) } });
  return { ...view, onPick, onClose };
}

const choose = () => screen.getByRole('button', { name: '选这里' }) as HTMLButtonElement;
const open = async (name: string) => fireEvent.click(await screen.findByRole('button', { name }));

describe('FolderPicker', () => {
  it('lists only folders and picks the root', async () => {
    const { onPick } = picker();
    await screen.findByRole('button', { name: '项目' });
    expect(screen.queryByText('说明.txt')).toBeNull();
    await waitFor(() => expect(choose().disabled).toBe(false));
    fireEvent.click(choose());
    expect(onPick).toHaveBeenCalledWith('0', '我的文件');
  });

  it('refuses 选这里 inside a moved folder and below it, with the banner', async () => {
    const { onPick } = picker(['10']);
    await open('项目');
    await screen.findByRole('button', { name: '设计' });
    expect(screen.getByRole('alert').textContent).toBe('不能移进自己或自己的子目录');
    expect(choose().disabled).toBe(true);
    await open('设计');
    await screen.findByText('没有子文件夹');
    expect(choose().disabled).toBe(true);
    expect(screen.getByRole('alert')).toBeTruthy();
    // Back to the root by the breadcrumb: allowed again.
    fireEvent.click(screen.getByRole('button', { name: '我的文件' }));
    await screen.findByRole('button', { name: '归档' });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(choose().disabled).toBe(false);
    expect(onPick).not.toHaveBeenCalled();
  });

  it('a folder without the edit right cannot be chosen and offers no new folder', async () => {
    picker();
    await open('归档');
    await screen.findByText('没有子文件夹');
    expect(choose().disabled).toBe(true);
    expect(screen.queryByRole('button', { name: '新建文件夹' })).toBeNull();
  });

  it('back pops a level, then closes', async () => {
    const { onClose } = picker();
    await open('项目');
    await screen.findByRole('button', { name: '设计' });
    fireEvent.click(screen.getByRole('button', { name: '返回 移动到' }));
    await screen.findByRole('button', { name: '归档' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '返回 移动到' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('a new folder is created here and opened', async () => {
    const { service } = picker();
    await screen.findByRole('button', { name: '项目' });
    fireEvent.click(screen.getByRole('button', { name: '新建文件夹' }));
    fireEvent.click(screen.getByRole('button', { name: '创建' }));
    await waitFor(() => expect(screen.getByRole('navigation', { name: '路径' }).textContent).toBe('我的文件新建文件夹'));
    expect(service.calls.find((c) => c.method === 'POST' && c.path === '/nodes')?.body).toEqual({ parent_id: '0', name: '新建文件夹' });
  });
});
