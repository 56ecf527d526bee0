// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellEntry, UploadPick } from '@harbex/core';
import { UploadDialog } from '../../src/pc/upload/UploadDialog';
import { DROP_MARK } from '../../src/app/upload/dropReader';
import { mergePicks, pickType } from '../../src/app/upload/picks';
import type { PickerApi } from '../../src/pc/pickers/useFolderListing';

afterEach(() => {
  cleanup();
  delete (window as { __HARBEX_SHELL__?: unknown }).__HARBEX_SHELL__;
});

const ROOT = [{ id: '0', name: '我的文件', perm: 31 }];

const entry = (path: string, size = 10, extra: Partial<ShellEntry> = {}): ShellEntry => ({
  token: `${'a'.repeat(31)}${path.length}`,
  name: path.split('/').pop() as string,
  size,
  modified: 1700000000000,
  path,
  directory: false,
  ...extra,
});

function installShell(methods: Record<string, unknown>) {
  (window as { __HARBEX_SHELL__?: unknown }).__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn(), ...methods };
}

const rows = () =>
  screen
    .getAllByRole('row')
    .slice(1)
    .map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));

// Entries of the browser's file-system API, as a drop hands them over.
function fileEntry(name: string, content = name) {
  return { name, isFile: true, isDirectory: false, file: (ok: (f: File) => void) => ok(new File([content], name)) };
}
function dirEntry(name: string, children: unknown[]) {
  return {
    name,
    isFile: false,
    isDirectory: true,
    createReader: () => {
      let given = false;
      return {
        readEntries: (ok: (e: unknown[]) => void) => {
          ok(given ? [] : children);
          given = true;
        },
      };
    },
  };
}
function dropEvent(entries: unknown[]) {
  const event = new Event('drop', { bubbles: true, cancelable: true }) as Event & { dataTransfer: unknown };
  event.dataTransfer = { items: entries.map((e) => ({ kind: 'file', webkitGetAsEntry: () => e })), files: [] };
  return event;
}

describe('UploadDialog', () => {
  it('lists shell picks by path once each and uploads them to the target', async () => {
    const pickFiles = vi.fn(async () => [entry('报告.pdf', 2048)]);
    const pickFolder = vi.fn(async () => [entry('相册/a/1.jpg'), entry('相册/b/1.jpg'), entry('相册/空', 0, { token: '', directory: true })]);
    installShell({ pickFiles, pickFolder });
    const onUpload = vi.fn();
    render(<UploadDialog path={ROOT} onClose={() => undefined} onUpload={onUpload} />);
    expect(screen.getByText('还没有选择文件')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '选择文件' }));
    await act(async () => undefined);
    fireEvent.click(screen.getByRole('button', { name: '选择文件' }));
    await act(async () => undefined);
    fireEvent.click(screen.getByRole('button', { name: '上传文件夹' }));
    await act(async () => undefined);

    expect(rows()).toEqual([
      ['报告.pdf', '2 KB', 'PDF', '移除'],
      ['相册/a/1.jpg', '10 B', 'JPG', '移除'],
      ['相册/b/1.jpg', '10 B', 'JPG', '移除'],
      ['相册/空', '—', '文件夹', '移除'],
    ]);
    expect(screen.getByText('已选择 3 个文件，总大小 2 KB')).toBeTruthy();
    fireEvent.click(within(screen.getAllByRole('row')[2]).getByRole('button', { name: '移除' }));
    fireEvent.click(screen.getByRole('button', { name: '开始上传' }));
    const [target, picks] = onUpload.mock.calls[0] as [string, UploadPick[]];
    expect(target).toBe('0');
    expect(picks.map((p) => p.path)).toEqual(['报告.pdf', '相册/b/1.jpg', '相册/空']);
  });

  it('shows a failing native picker in the dialog and stays usable', async () => {
    installShell({ pickFiles: vi.fn(async () => Promise.reject(new Error('一次最多选择 20000 项'))) });
    render(<UploadDialog path={ROOT} onClose={() => undefined} onUpload={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: '选择文件' }));
    expect(await screen.findByText('一次最多选择 20000 项')).toBeTruthy();
    expect((screen.getByRole('button', { name: '开始上传' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('refuses a target without the edit right until the directory is changed', async () => {
    const api = {
      children: vi.fn(async () => ({ list: [], has_more: false })),
      get: vi.fn(),
      createFolder: vi.fn(),
    } as unknown as PickerApi;
    const onUpload = vi.fn();
    render(<UploadDialog path={[...ROOT, { id: 's', name: '只读', perm: 1 }]} onClose={() => undefined} onUpload={onUpload} pickerApi={api} />);
    expect(screen.getByText('这个目录没有上传权限，请先更改目录。')).toBeTruthy();
    expect((screen.getByRole('button', { name: '开始上传' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: '更改目录 ›' }));
    expect(screen.queryByRole('button', { name: '开始上传' })).toBeNull();
    // A drop while the folder browser is shown adds nothing.
    await act(async () => {
      window.dispatchEvent(dropEvent([fileEntry('x.txt')]));
    });
    fireEvent.click(screen.getByRole('button', { name: '我的文件' }));
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(screen.queryByText('这个目录没有上传权限，请先更改目录。')).toBeNull();
    expect(screen.getByText('还没有选择文件')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '开始上传' }));
    expect(onUpload).toHaveBeenCalledWith('0', []);
  });

  it('reads a dropped folder with an empty subfolder once, however many listeners see it', async () => {
    render(<UploadDialog path={ROOT} onClose={() => undefined} onUpload={() => undefined} />);
    const drop = dropEvent([dirEntry('项目', [dirEntry('空', []), dirEntry('.', [])])]);
    await act(async () => {
      document.querySelector('.upload-zone')?.dispatchEvent(drop);
    });
    expect((drop as unknown as Record<string, boolean>)[DROP_MARK]).toBe(true);
    expect(rows()).toEqual([['项目/空', '—', '文件夹', '移除']]);
    expect(screen.getByText('已选择 1 个文件夹')).toBeTruthy();
  });

  it('takes the shell seed and switches the highlight with the shell drag events', async () => {
    const onSeedTaken = vi.fn();
    const seed = [{ file: new File(['x'], 'a.txt'), path: 'a.txt' }];
    render(<UploadDialog path={ROOT} onClose={() => undefined} onUpload={() => undefined} seed={seed} onSeedTaken={onSeedTaken} />);
    expect(rows()).toEqual([['a.txt', '1 B', 'TXT', '移除']]);
    expect(onSeedTaken).toHaveBeenCalledTimes(1);
    act(() => {
      window.dispatchEvent(new CustomEvent('harbex-shell-drag', { detail: { active: true } }));
    });
    expect(screen.getByText('松开以上传')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new CustomEvent('harbex-shell-drag', { detail: { active: false } }));
    });
    expect(screen.getByText('将文件或文件夹拖拽到此处上传')).toBeTruthy();
  });
});

describe('picks', () => {
  it.each([
    ['README', '文件'],
    ['.env', '文件'],
    ['a.', '文件'],
    ['photo.jpeg', 'JPEG'],
    ['x.verylongextension', 'VERYLONG'],
  ])('reads %s as type %s', (name, type) => {
    expect(pickType({ file: new File([''], name), path: `d/${name}` })).toBe(type);
  });

  it('replaces a pick of the same identity in its place', () => {
    const a = new File(['1'], 'a', { lastModified: 5 });
    const again = new File(['1'], 'a', { lastModified: 5 });
    const b = { file: null, path: 'b' };
    const merged = mergePicks([{ file: a, path: 'a' }, b], [{ file: again, path: 'a' }, { file: new File(['22'], 'a', { lastModified: 5 }), path: 'a' }]);
    expect(merged.map((p) => [p.path, p.file?.size])).toEqual([
      ['a', 1],
      ['b', undefined],
      ['a', 2],
    ]);
    expect(merged[0].file).toBe(again);
  });
});
