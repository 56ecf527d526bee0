// @vitest-environment jsdom
import { useState } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clickNode, file, folder, Host, rowOf, selectedIds } from './fixtures';
import { FileList, SKELETON_DELAY_MS } from '../src/filelist/FileList';
import type { FileNode } from '../src/types';

const nodes = [folder('d1', '设计稿'), file('f1', 'a.txt'), file('f2', 'b.pdf'), file('f3', 'c.docx'), file('f4', 'd.png')];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-06-01T10:00:00Z'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const later = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('selection by click', () => {
  it('selects exactly the clicked node and clears it on a second single click', () => {
    render(<Host nodes={nodes} mode="list" initial={['f3']} />);
    clickNode('f1');
    expect(selectedIds()).toEqual(['f1']);
    later(500);
    clickNode('f1');
    expect(selectedIds()).toEqual([]);
  });

  it('treats shift without an anchor as a plain click, then ranges from the last plain or ctrl click', () => {
    render(<Host nodes={nodes} mode="list" />);
    clickNode('f2', { shiftKey: true });
    expect(selectedIds()).toEqual(['f2']);
    later(500);
    clickNode('f4', { ctrlKey: true });
    expect(selectedIds()).toEqual(['f2', 'f4']);
    later(500);
    // The range starts at the ctrl-clicked node and replaces the selection.
    clickNode('f1', { shiftKey: true });
    expect(selectedIds()).toEqual(['f1', 'f2', 'f3', 'f4']);
    later(500);
    clickNode('d1', { shiftKey: true });
    expect(selectedIds()).toEqual(['d1', 'f1', 'f2', 'f3', 'f4']);
  });

  it('adds a shift range to the selection when ctrl is also held, and ctrl toggles one node', () => {
    render(<Host nodes={nodes} mode="list" />);
    clickNode('d1');
    later(500);
    clickNode('f3', { metaKey: true });
    later(500);
    clickNode('f3', { metaKey: true });
    expect(selectedIds()).toEqual(['d1']);
    later(500);
    clickNode('f2', { metaKey: true });
    later(500);
    clickNode('f4', { shiftKey: true, ctrlKey: true });
    expect(selectedIds()).toEqual(['d1', 'f2', 'f3', 'f4']);
  });

  it('without onCheckedChange toggles the differing ids one by one', () => {
    const toggles: [string, boolean][] = [];
    render(<HostToggles nodes={nodes} onToggle={(id, on) => toggles.push([id, on])} />);
    clickNode('f1');
    later(500);
    clickNode('f3', { shiftKey: true });
    expect(toggles).toEqual([
      ['f1', true],
      ['f2', true],
      ['f3', true],
    ]);
  });

  it('a press that moves less than 5 px is still a click; a press on a check box toggles only that row', () => {
    render(<Host nodes={nodes} mode="list" initial={['f1']} />);
    const cell = rowOf('f2').querySelector('td.c-time')!;
    fireEvent.mouseDown(cell, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(cell, { clientX: 103, clientY: 103 });
    fireEvent.mouseUp(cell, { button: 0, clientX: 103, clientY: 103 });
    expect(selectedIds()).toEqual(['f2']);
    fireEvent.click(screen.getByLabelText('选择 c.docx'));
    expect(selectedIds()).toEqual(['f2', 'f3']);
  });

  it('select-all shows the mixed state and replaces the selection with all, then none', () => {
    render(<Host nodes={nodes} mode="grid" initial={['f1']} />);
    const all = screen.getByLabelText('全选') as HTMLInputElement;
    expect(all.indeterminate).toBe(true);
    fireEvent.click(all);
    expect(selectedIds()).toEqual(['d1', 'f1', 'f2', 'f3', 'f4']);
    expect(all.checked).toBe(true);
    fireEvent.click(all);
    expect(selectedIds()).toEqual([]);
  });
});

describe('opening by double click', () => {
  it('opens a file once for two clicks within 400 ms and leaves exactly it selected', () => {
    const onOpen = vi.fn();
    render(<Host nodes={nodes} mode="list" initial={['f2']} actions={{ onOpen }} />);
    clickNode('f1');
    later(399);
    clickNode('f1');
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(onOpen.mock.calls[0][0].id).toBe('f1');
    expect(selectedIds()).toEqual(['f1']);
  });

  it('keeps exactly the node selected when the first click of the pair had cleared it', () => {
    const onOpen = vi.fn();
    render(<Host nodes={nodes} mode="list" initial={['f1']} actions={{ onOpen }} />);
    clickNode('f1');
    expect(selectedIds()).toEqual([]);
    later(100);
    clickNode('f1');
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(selectedIds()).toEqual(['f1']);
  });

  it('does not open for clicks more than 400 ms apart', () => {
    const onOpen = vi.fn();
    render(<Host nodes={nodes} mode="list" actions={{ onOpen }} />);
    clickNode('f1');
    later(401);
    clickNode('f1');
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('swallows a second double click less than 320 ms after entering a folder', () => {
    const opened: string[] = [];
    const child = file('c1', '子文件.txt');
    function Browsing() {
      const [list, setList] = useStateList(nodes);
      return (
        <Host
          nodes={list}
          mode="list"
          actions={{
            onOpen: (n) => {
              opened.push(n.id);
              if (n.id === 'd1') setList([child]);
            },
          }}
        />
      );
    }
    render(<Browsing />);
    clickNode('d1');
    later(100);
    clickNode('d1');
    expect(opened).toEqual(['d1']);
    later(100);
    clickNode('c1');
    later(100);
    clickNode('c1');
    expect(opened).toEqual(['d1']);
    // Once the guard has passed, a real double click opens again.
    later(500);
    clickNode('c1');
    later(100);
    clickNode('c1');
    expect(opened).toEqual(['d1', 'c1']);
  });

  it('never opens by double click in the trash', () => {
    const onOpen = vi.fn();
    render(<Host nodes={nodes} mode="list" variant="trash" actions={{ onOpen }} />);
    clickNode('f1');
    later(100);
    clickNode('f1');
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('opens a focused row or card with Enter', () => {
    const onOpen = vi.fn();
    render(<Host nodes={nodes} mode="grid" actions={{ onOpen }} />);
    fireEvent.keyDown(rowOf('f2'), { key: 'Enter' });
    expect(onOpen.mock.calls[0][0].id).toBe('f2');
  });
});

describe('the three-single-clicks hint', () => {
  it('tells once to double-click a folder after three slow clicks', () => {
    render(<Host nodes={nodes} mode="list" actions={{ onOpen: () => {} }} />);
    for (let i = 0; i < 3; i++) {
      clickNode('d1');
      later(600);
    }
    expect(screen.getAllByText('双击进入')).toHaveLength(1);
    clickNode('d1');
    expect(screen.getAllByText('双击进入')).toHaveLength(1);
    later(3000);
    expect(screen.queryByText('双击进入')).toBeNull();
  });

  it('says 双击预览 for a file and restarts the count after 2,500 ms', () => {
    render(<Host nodes={nodes} mode="list" actions={{ onOpen: () => {} }} />);
    clickNode('f1');
    later(2600);
    clickNode('f1');
    later(600);
    clickNode('f1');
    expect(screen.queryByText('双击预览')).toBeNull();
    later(600);
    clickNode('f1');
    expect(screen.getByText('双击预览')).toBeTruthy();
  });
});

describe('loading', () => {
  it('shows an empty waiting block first and the skeleton only after 180 ms', () => {
    const { rerender, container } = render(<Host nodes={[]} mode="list" loading />);
    expect(screen.getByLabelText('正在加载').querySelector('.skel')).toBeNull();
    later(179);
    expect(container.querySelector('.skel-row')).toBeNull();
    later(1);
    expect(container.querySelectorAll('.skel-row')).toHaveLength(18);
    rerender(<Host nodes={[]} mode="list" loading={false} />);
    expect(screen.getByText('这里空空如也')).toBeTruthy();
  });

  it('keeps the rows while refreshing, and dims them only once the refresh is slow', () => {
    const { container, rerender } = render(<Host nodes={nodes} mode="list" loading />);
    const board = () => container.querySelector('.file-board')!;
    expect(board().classList.contains('refreshing')).toBe(false);
    expect(board().hasAttribute('aria-busy')).toBe(false);
    later(SKELETON_DELAY_MS);
    expect(board().classList.contains('refreshing')).toBe(true);
    expect(board().getAttribute('aria-busy')).toBe('true');
    expect(container.querySelectorAll('tbody tr')).toHaveLength(5);
    rerender(<Host nodes={nodes} mode="list" loading={false} />);
    expect(board().classList.contains('refreshing')).toBe(false);
    // A fast refresh ends before the dim would show: the board is never redrawn for it.
    rerender(<Host nodes={nodes} mode="list" loading />);
    later(SKELETON_DELAY_MS - 1);
    rerender(<Host nodes={nodes} mode="list" loading={false} />);
    later(SKELETON_DELAY_MS);
    expect(board().classList.contains('refreshing')).toBe(false);
  });
});

function useStateList(initial: FileNode[]) {
  return useState<FileNode[]>(initial);
}

function HostToggles({ nodes: list, onToggle }: { nodes: FileNode[]; onToggle: (id: string, on: boolean) => void }) {
  const [checked, setChecked] = useState(new Set<string>());
  return (
    <FileList
      nodes={list}
      mode="list"
      checked={checked}
      onToggleCheck={(id, on) => {
        onToggle(id, on);
        setChecked((s) => {
          const n = new Set(s);
          if (on) n.add(id);
          else n.delete(id);
          return n;
        });
      }}
    />
  );
}
