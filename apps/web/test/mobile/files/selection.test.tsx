// @vitest-environment jsdom

// Long-press selection and its bottom bar: which buttons show for the checked nodes, and what
// the header says meanwhile.

import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { selectionBar } from '../../../src/mobile/pages/files/rules';
import { fileNode } from '../../support/frame';
import { ok } from '../../support/service';
import { longPress, renderPane, tap, waitRow } from './pane';

const MANAGE = 31;
const EDIT_ONLY = 15;
const VIEW = 1;
const team = (id: string, perm: number, creator: string) => fileNode(id, id, { perm, space_id: '9', creator_id: creator });

describe('selectionBar', () => {
  it.each<[string, Node[], ReturnType<typeof selectionBar>]>([
    ['nothing checked', [], null],
    ['one manageable node', [fileNode('a', 'a', { perm: MANAGE })], { move: true, trash: true, more: true }],
    ['two manageable nodes', [fileNode('a', 'a'), fileNode('b', 'b')], { move: true, trash: true, more: false }],
    ['two, one of which may not go to the trash', [fileNode('a', 'a'), fileNode('b', 'b', { perm: VIEW })], null],
    ['one that may not go to the trash', [fileNode('b', 'b', { perm: VIEW })], { move: false, trash: false, more: true }],
    ['one the viewer created in a team space, with edit only', [team('c', EDIT_ONLY, '1')], { move: false, trash: true, more: true }],
    ['two team nodes the viewer created, edit only', [team('c', EDIT_ONLY, '1'), team('d', EDIT_ONLY, '1')], { move: false, trash: true, more: false }],
    ['a team node somebody else created, edit only, with another', [team('c', EDIT_ONLY, '2'), team('d', MANAGE, '2')], null],
  ])('%s', (_, nodes, bar) => {
    expect(selectionBar(nodes, '1')).toEqual(bar);
  });
});

describe('selection in the pane', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => {
    vi.useRealTimers();
    cleanup();
    vi.unstubAllGlobals();
  });

  const rows = [fileNode('5', '周报.docx'), fileNode('6', '只读.pdf', { perm: VIEW }), fileNode('7', '方案.docx')];

  it('a long press checks the row, the header counts, 全选 and 取消 work', async () => {
    const { chrome } = renderPane({ rows });
    await waitRow('周报.docx');
    longPress('周报.docx');
    await waitFor(() => expect(chrome()?.title).toBe('已选 1 项'));
    expect(screen.getByRole('toolbar', { name: '已选操作' }).textContent).toBe('移动删除更多');
    expect(screen.queryByRole('button', { name: '新建或上传' })).toBeNull();

    tap('只读.pdf');
    await waitFor(() => expect(chrome()?.title).toBe('已选 2 项'));
    expect(screen.queryByRole('toolbar', { name: '已选操作' })).toBeNull();

    act(() => chrome()!.select!.onAll());
    await waitFor(() => expect(chrome()?.select?.allOn).toBe(true));
    expect(chrome()?.title).toBe('已选 3 项');
    act(() => chrome()!.select!.onAll());
    await waitFor(() => expect(chrome()?.title).toBe('已选 0 项'));

    act(() => chrome()!.select!.onCancel());
    await waitFor(() => expect(chrome()?.select).toBeUndefined());
    expect(screen.getByRole('button', { name: '新建或上传' })).toBeTruthy();
  });

  it('删除 of two asks once and sends one batch; the rows go', async () => {
    const { service, api } = renderPane({
      rows,
      answers: { confirms: [true] },
      routes: { 'POST /nodes/batch': ok({ task_id: 't1', type: 'delete', status: 'done' }) },
    });
    await waitRow('周报.docx');
    longPress('周报.docx');
    tap('方案.docx');
    await waitFor(() => expect(screen.getByRole('button', { name: '删除' })).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已移入回收站'));
    expect(api.confirm).toHaveBeenCalledWith('批量移入回收站', '已选 2 项，及其子内容会一并移入回收站。', '移入回收站', true);
    const batch = service.calls.find((c) => c.path === '/nodes/batch')?.body as { op: string; node_ids: string[] };
    expect({ ...batch, node_ids: [...batch.node_ids].sort() }).toEqual({ op: 'delete', node_ids: ['5', '7'] });
    expect(document.querySelectorAll('.m-row')).toHaveLength(1);
    expect(api.bumpLists).toHaveBeenCalled();
  });

  it('a failed batch says the task error and keeps the rows', async () => {
    const { api } = renderPane({
      rows,
      answers: { confirms: [true] },
      routes: { 'POST /nodes/batch': ok({ task_id: 't1', type: 'delete', status: 'failed' }) },
    });
    await waitRow('周报.docx');
    longPress('周报.docx');
    tap('方案.docx');
    fireEvent.click(await screen.findByRole('button', { name: '删除' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('删除失败', 'err'));
    expect(document.querySelectorAll('.m-row')).toHaveLength(3);
  });
});
