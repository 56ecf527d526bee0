// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { FolderBrowser } from '../../src/pc/pickers/FolderBrowser';
import { FolderPickerDialog } from '../../src/pc/pickers/FolderPickerDialog';
import { SaveAsDialog } from '../../src/pc/pickers/SaveAsDialog';
import type { PickerApi } from '../../src/pc/pickers/useFolderListing';
import { SaveCancelled } from '../../src/app/upload/conflicts';

afterEach(cleanup);

const folder = (id: string, name: string, perm = 31): Node =>
  ({ id, name, node_type: 1, size: 0, perm, mtime: '2024-03-05T09:07:00Z' }) as Node;

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function fakeApi(tree: Record<string, Node[]>, extra: Partial<PickerApi> = {}) {
  const api = {
    children: vi.fn(async (id: string) => ({ list: tree[id] ?? [], has_more: false })),
    get: vi.fn(async (id: string) => folder(id, `#${id}`)),
    createFolder: vi.fn(async (_parent: string, name: string) => folder('new1', name)),
    ...extra,
  };
  return api as typeof api & PickerApi;
}

const ok = () => screen.getByRole('button', { name: '确定' }) as HTMLButtonElement;

describe('FolderBrowser', () => {
  it('asks for the rights of a crumb opened two levels up and then enables or locks it', async () => {
    const rights = deferred<Node>();
    const api = fakeApi({}, { get: vi.fn(() => rights.promise) });
    render(
      <FolderBrowser
        rootId="0"
        requireEdit
        api={api}
        initialChain={[
          { id: '0', name: '我的文件', perm: 31 },
          { id: 'p', name: '项目', perm: -1 },
          { id: 'c', name: '当前', perm: 31 },
        ]}
        onBack={() => undefined}
        onSelect={() => undefined}
      />,
    );
    expect(api.get).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '项目' }));
    expect(ok().disabled).toBe(true);
    expect(ok().title).toBe('正在确认权限');
    expect(api.get).toHaveBeenCalledWith('p');
    await act(async () => rights.resolve(folder('p', '项目', 1)));
    expect(ok().disabled).toBe(true);
    expect(screen.getByText('这个目录没有编辑权限，请进入一个可以修改的目录。')).toBeTruthy();
    expect(api.children).toHaveBeenCalledWith('p', { page: 1, page_size: 200, node_type: 1 });
  });

  it('always takes the personal root and refuses the folders being moved', async () => {
    const onSelect = vi.fn();
    const api = fakeApi({ '0': [folder('m', '正在移动'), folder('d', '文档')] });
    render(<FolderBrowser rootId="0" rootPerm={0} requireEdit exclude={['m']} api={api} onBack={() => undefined} onSelect={onSelect} />);
    const moving = (await screen.findByText('正在移动')).closest('button') as HTMLButtonElement;
    expect(moving.disabled).toBe(true);
    expect(moving.title).toBe('不能进入正在移动的文件夹');
    expect(ok().disabled).toBe(false);
    fireEvent.click(ok());
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ id: '0', blocked: false, path: '我的文件' }));
  });

  it('names a new folder without a request for a bad name and enters the one it made', async () => {
    const onSelect = vi.fn();
    const api = fakeApi({});
    render(<FolderBrowser rootId="0" api={api} onBack={() => undefined} onSelect={onSelect} />);
    expect(await screen.findByText('这个目录下没有子文件夹。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '新建文件夹' }));
    const field = screen.getByPlaceholderText('文件夹名称') as HTMLInputElement;
    expect(field.value).toBe('新建文件夹');
    expect(field.maxLength).toBe(255);
    fireEvent.change(field, { target: { value: 'a:b' } });
    fireEvent.click(screen.getByRole('button', { name: '创建并进入' }));
    expect(screen.getByText('名称含非法字符')).toBeTruthy();
    expect(api.createFolder).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '  季度  ' } });
    fireEvent.click(screen.getByRole('button', { name: '创建并进入' }));
    await screen.findByText('季度', { selector: '.crumb.current .drive-name' });
    expect(api.createFolder).toHaveBeenCalledWith('0', '季度');
    fireEvent.click(ok());
    expect(onSelect).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'new1', path: '我的文件 / 季度', crumbs: [expect.objectContaining({ id: '0' }), expect.objectContaining({ id: 'new1' })] }),
    );
  });

  it('shows a listing failure in place of the list and drops a late reply of a folder left', async () => {
    const late = deferred<{ list: Node[]; total: number; has_more: boolean }>();
    const api = fakeApi({}, {
      children: vi.fn((id: string) =>
        id === 'slow' ? late.promise : id === 'bad' ? Promise.reject(new Error('没有权限')) : Promise.resolve({ list: [folder('slow', '慢'), folder('bad', '坏')], total: 2, has_more: false }),
      ),
    });
    render(<FolderBrowser rootId="0" api={api} onBack={() => undefined} onSelect={() => undefined} />);
    fireEvent.click(await screen.findByText('慢'));
    expect(screen.getByText('正在读取文件夹…')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '我的文件' }));
    fireEvent.click(await screen.findByText('坏'));
    expect(await screen.findByText('没有权限')).toBeTruthy();
    await act(async () => late.resolve({ list: [folder('x', '迟到')], total: 1, has_more: false }));
    expect(screen.queryByText('迟到')).toBeNull();
  });
});

describe('FolderPickerDialog', () => {
  it('picks the open folder unless it is blocked, and closes on 取消', async () => {
    const onPick = vi.fn();
    const onClose = vi.fn();
    render(
      <FolderPickerDialog
        title="移动 2 项到…"
        rootId="0"
        exclude={['m']}
        initialChain={[{ id: '0', name: '我的文件', perm: 31 }, { id: 'm', name: '移动中', perm: 31 }]}
        api={fakeApi({})}
        onClose={onClose}
        onPick={onPick}
      />,
    );
    expect(screen.getByText('不能把项目移动到它自己或它的子目录里，请换一个位置。')).toBeTruthy();
    expect(ok().disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '我的文件' }));
    fireEvent.click(ok());
    expect(onPick).toHaveBeenCalledWith('0');
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe('SaveAsDialog', () => {
  it('walks the own drive, leaves the name rules to the service, and goes back up', async () => {
    const api = fakeApi({ '0': [folder('d', '文档')] });
    render(<SaveAsDialog fileName="报告.pdf" api={api} onClose={() => undefined} onSave={async () => undefined} />);
    expect(screen.getByRole('dialog', { name: '另存为「报告.pdf」' })).toBeTruthy();
    fireEvent.keyDown(await screen.findByText('文档'), { key: 'Enter' });
    expect(await screen.findByText('这里还没有文件夹。可以直接保存到当前位置，或新建一个文件夹。')).toBeTruthy();
    expect(screen.getByText('保存位置：我的文件 / 文档')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '新建文件夹' }));
    const field = screen.getByPlaceholderText('文件夹名称') as HTMLInputElement;
    expect(field.maxLength).toBe(100);
    fireEvent.change(field, { target: { value: ' ' } });
    fireEvent.click(screen.getByRole('button', { name: '创建并进入' }));
    expect(screen.getByText('请填写文件夹名称')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'a:b' } });
    fireEvent.click(screen.getByRole('button', { name: '创建并进入' }));
    await screen.findByText('保存位置：我的文件 / 文档 / a:b');
    expect(api.createFolder).toHaveBeenCalledWith('d', 'a:b');
    fireEvent.click(screen.getByText('返回上一级'));
    expect(await screen.findByText('保存位置：我的文件 / 文档')).toBeTruthy();
  });

  it('stays open and silent when the name decision is cancelled, and shows other failures', async () => {
    const onClose = vi.fn();
    const onError = vi.fn();
    const onSave = vi.fn<(id: string) => Promise<unknown>>().mockRejectedValueOnce(new SaveCancelled()).mockRejectedValueOnce(new Error('空间不足')).mockResolvedValueOnce(undefined);
    render(<SaveAsDialog fileName="a.txt" api={fakeApi({})} onClose={onClose} onSave={onSave} onError={onError} />);
    const save = await screen.findByRole('button', { name: '保存到此处' });
    await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(save);
    await waitFor(() => expect((screen.getByRole('button', { name: '保存到此处' }) as HTMLButtonElement).disabled).toBe(false));
    expect(onClose).not.toHaveBeenCalled();
    expect(onError).not.toHaveBeenCalled();
    expect(document.querySelector('.picker-notice')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '保存到此处' }));
    expect(await screen.findByText('空间不足')).toBeTruthy();
    expect(onError).toHaveBeenCalledWith('空间不足');
    fireEvent.click(screen.getByRole('button', { name: '保存到此处' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).toHaveBeenLastCalledWith('0');
  });
});
