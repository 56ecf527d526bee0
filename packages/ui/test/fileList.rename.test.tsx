// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { file, folder, Host } from './fixtures';
import { NAME_ILLEGAL } from '../src/filelist/renameRules';
import type { FileNode } from '../src/types';

afterEach(cleanup);

function startRename(node: FileNode, commit = vi.fn(async () => {})) {
  const notices: string[] = [];
  render(<Host nodes={[node]} mode="list" actions={{ onCommitRename: commit, onRenameNotice: (t) => notices.push(t) }} />);
  fireEvent.click(screen.getByLabelText('更多'));
  fireEvent.click(screen.getByRole('menuitem', { name: '重命名' }));
  const input = screen.getByLabelText('新名称') as HTMLInputElement;
  return { input, notices, commit };
}

const type = (input: HTMLInputElement, text: string) => fireEvent.change(input, { target: { value: text } });
const enter = async (input: HTMLInputElement) => {
  await act(async () => {
    fireEvent.keyDown(input, { key: 'Enter' });
  });
};

describe('inline rename', () => {
  it('edits the stem before the last dot and keeps the extension beside the field, selected text focused', () => {
    const { input } = startRename(file('f', 'report.final.pdf'));
    expect(input.value).toBe('report.final');
    expect(document.activeElement).toBe(input);
    expect(input.selectionStart).toBe(0);
    expect(input.selectionEnd).toBe('report.final'.length);
    expect(document.querySelector('.rename-suffix')?.textContent).toBe('.pdf');
  });

  it.each([
    ['.env', file('f', '.env')],
    ['trailing.', file('f', 'trailing.')],
    ['v1.2 资料', folder('d', 'v1.2 资料')],
  ])('edits the whole name of %s', (_, node) => {
    const { input } = startRename(node);
    expect(input.value).toBe(node.name);
    expect(document.querySelector('.rename-suffix')).toBeNull();
  });

  it('saves the stem with the kept extension and closes on success', async () => {
    const { input, commit } = startRename(file('f', 'report.final.pdf'));
    type(input, '  summary  ');
    await enter(input);
    expect(commit).toHaveBeenCalledWith(expect.objectContaining({ id: 'f' }), 'summary.pdf');
    expect(screen.queryByLabelText('新名称')).toBeNull();
  });

  it.each([
    ['Enter after a new name', 'b'],
    ['Enter on the unchanged name', null],
    ['Escape', null],
  ])('gives the focus back to its row when it ends from the keyboard (%s)', async (how, typed) => {
    const { input } = startRename(file('f', 'a.txt'));
    if (typed) type(input, typed);
    if (how === 'Escape') fireEvent.keyDown(input, { key: 'Escape' });
    else await enter(input);
    expect(screen.queryByLabelText('新名称')).toBeNull();
    expect(document.activeElement?.getAttribute('data-node-id')).toBe('f');
  });

  it('closes an unchanged name without a request', async () => {
    const { input, commit } = startRename(file('f', 'a.txt'));
    await enter(input);
    expect(commit).not.toHaveBeenCalled();
    expect(screen.queryByLabelText('新名称')).toBeNull();
  });

  it('refuses forbidden characters with one warning, shown while typing, until the text is legal again', async () => {
    const { input, notices, commit } = startRename(file('f', 'a.txt'));
    type(input, 'a/b');
    type(input, 'a/b:c');
    await enter(input);
    expect(notices).toEqual([NAME_ILLEGAL]);
    expect(NAME_ILLEGAL).toBe('名称不能包含 / \\ : * ? " < > |');
    type(input, 'ab');
    type(input, 'a|b');
    expect(notices).toEqual([NAME_ILLEGAL, NAME_ILLEGAL]);
    expect(commit).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(input);
  });

  it('refuses a blank stem and a name over 255 code points, keeping the field open', async () => {
    const { input, notices, commit } = startRename(file('f', 'a.txt'));
    type(input, '   ');
    await enter(input);
    // 251 + ".txt" = 255 code points is fine; one astral character more is not.
    type(input, '𠀀'.repeat(252));
    await enter(input);
    expect(notices).toEqual(['名称不能为空', '名称不能超过 255 个字符']);
    expect(commit).not.toHaveBeenCalled();
    type(input, '𠀀'.repeat(251));
    await enter(input);
    expect(commit).toHaveBeenCalledWith(expect.anything(), `${'𠀀'.repeat(251)}.txt`);
  });

  it('stays open and focused when the save fails, and runs one save at a time', async () => {
    let reject: (e: Error) => void = () => {};
    const commit = vi.fn(() => new Promise<void>((_, r) => (reject = r)));
    const { input } = startRename(file('f', 'a.txt'), commit);
    type(input, 'b');
    await enter(input);
    fireEvent.blur(input);
    expect(commit).toHaveBeenCalledTimes(1);
    await act(async () => reject(new Error('同名文件已存在')));
    expect(screen.getByLabelText('新名称')).toBe(input);
    expect(document.activeElement).toBe(input);
  });

  it('cancels with Escape and keeps key presses from the list', async () => {
    const onOpen = vi.fn();
    const commit = vi.fn(async () => {});
    render(<Host nodes={[file('f', 'a.txt')]} mode="list" actions={{ onOpen, onCommitRename: commit }} />);
    fireEvent.click(screen.getByLabelText('更多'));
    fireEvent.click(screen.getByRole('menuitem', { name: '重命名' }));
    const input = screen.getByLabelText('新名称') as HTMLInputElement;
    type(input, 'changed');
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(screen.queryByLabelText('新名称')).toBeNull();
    expect(commit).not.toHaveBeenCalled();
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('hands the rename entry to onRename when the caller does not save inline', () => {
    const onRename = vi.fn();
    render(<Host nodes={[file('f', 'a.txt')]} mode="list" actions={{ onRename }} />);
    fireEvent.click(screen.getByLabelText('更多'));
    fireEvent.click(screen.getByRole('menuitem', { name: '重命名' }));
    expect(onRename).toHaveBeenCalledTimes(1);
    expect(screen.queryByLabelText('新名称')).toBeNull();
  });
});
