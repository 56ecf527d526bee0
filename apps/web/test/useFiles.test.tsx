// @vitest-environment jsdom

import { StrictMode, type ReactNode } from 'react';
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { BrowsingApi } from '@harbex/core/files';
import type { ChildrenData, Node } from '@harbex/core';
import { useFiles } from '../src/app/files/useFiles';
import { useNodeList } from '../src/app/files/useNodeList';

const node = (id: string, name = id): Node => ({ id, name, node_type: 2, size: 1, perm: 31, mtime: '2024-01-01T00:00:00Z' });

function manual() {
  const pending: { folder: string; resolve: (d: ChildrenData) => void }[] = [];
  const api: BrowsingApi = {
    children: (folder) => new Promise((resolve) => pending.push({ folder, resolve })),
    get: async (id) => ({ ...node(id), node_type: 1 }),
    ancestors: async () => [],
  };
  return { api, pending };
}

const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
const reply = (list: Node[]): ChildrenData => ({ list, total: list.length, has_more: false, folder: { perm: 31 } });

describe('useFiles', () => {
  it('renders no row of the other tree after a switch and back, and drops the late first reply', async () => {
    const { api, pending } = manual();
    const seen: string[][] = [];
    const { result } = renderHook(
      () => {
        const files = useFiles('0', 'name', api);
        seen.push(files.nodes.map((n) => n.id));
        return files;
      },
      { wrapper: strict },
    );
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    act(() => result.current.enterRoot('900', '产品团队'));
    act(() => result.current.enterRoot('0', '我的文件'));
    const first = pending.find((p) => p.folder === '0')!;
    const space = pending.find((p) => p.folder === '900')!;
    await act(async () => {
      space.resolve(reply([node('space-file')]));
      first.resolve(reply([node('stale')]));
    });
    expect(seen.flat()).not.toContain('space-file');
    expect(seen.flat()).not.toContain('stale');
    await act(async () => pending[pending.length - 1].resolve(reply([node('fresh')])));
    expect(result.current.nodes.map((n) => n.id)).toEqual(['fresh']);
    expect(result.current.path).toEqual([{ id: '0', name: '我的文件' }]);
  });

  it('takes a late default sort until the user sorts', async () => {
    const { api } = manual();
    const { result, rerender } = renderHook(({ sort }: { sort?: 'mtime' | 'name' }) => useFiles('0', sort, api), { initialProps: {} });
    rerender({ sort: 'mtime' });
    expect(result.current).toMatchObject({ sort: 'mtime', order: 'desc' });
    act(() => result.current.setSort('size'));
    rerender({ sort: 'name' });
    expect(result.current.sort).toBe('size');
  });
});

describe('useNodeList', () => {
  it('publishes only the newest load', async () => {
    const answers: ((n: Node[]) => void)[] = [];
    const { result } = renderHook(() => useNodeList(() => new Promise<Node[]>((r) => answers.push(r))));
    await waitFor(() => expect(answers).toHaveLength(1));
    act(() => void result.current.reload());
    await act(async () => {
      answers[1]([node('new')]);
      answers[0]([node('old')]);
    });
    expect(result.current.nodes.map((n) => n.id)).toEqual(['new']);
    expect(result.current.loading).toBe(false);
  });
});
