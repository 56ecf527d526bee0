// @vitest-environment jsdom

// Node actions through the action sheet: rename sends only a real change, star and follow change
// the row at once and put it back when the service refuses.

import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fileNode } from '../../support/frame';
import { fail, ok } from '../../support/service';
import { longPress, renderPane, waitRow } from './pane';

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
});

async function sheetItem(row: string, item: string) {
  await waitRow(row);
  longPress(row);
  fireEvent.click(await screen.findByRole('button', { name: '更多' }));
  const sheet = await screen.findByRole('dialog', { name: row });
  const button = [...sheet.querySelectorAll('button')].find((b) => b.querySelector('.m-action-label')?.textContent === item);
  if (!button) throw new Error(`no item ${item}`);
  fireEvent.click(button);
}

describe('rename', () => {
  it.each([
    ['the same name', '周报.docx'],
    ['the same name with spaces around it', '  周报.docx '],
    ['only spaces', '   '],
    ['a cancelled prompt', null],
  ])('%s sends nothing', async (_, answer) => {
    const { service, api } = renderPane({ rows: [fileNode('5', '周报.docx')], answers: { prompts: [answer] } });
    await sheetItem('周报.docx', '重命名');
    await waitFor(() => expect(api.prompt).toHaveBeenCalledWith('重命名', '周报.docx', undefined, '保存'));
    await act(async () => {
      await vi.mocked(api.prompt).mock.results[0].value;
    });
    expect(service.paths().filter((p) => p.includes('rename'))).toEqual([]);
  });

  it('a new name is sent trimmed and the reply replaces the row', async () => {
    const { service } = renderPane({
      rows: [fileNode('5', '周报.docx')],
      answers: { prompts: [' 月报.docx '] },
      routes: { 'POST /nodes/5/rename': ok(fileNode('5', '月报.docx')) },
    });
    await sheetItem('周报.docx', '重命名');
    await waitRow('月报.docx');
    expect(service.calls.find((c) => c.path === '/nodes/5/rename')?.body).toEqual({ name: '月报.docx' });
  });
});

describe('star and follow', () => {
  it('a refused follow puts the row back and says why', async () => {
    let answer!: (v: unknown) => void;
    const { api } = renderPane({
      rows: [fileNode('5', '周报.docx')],
      routes: { 'PUT /nodes/5/follow': () => new Promise((r) => (answer = r as never)) },
    });
    await sheetItem('周报.docx', '关注');
    await waitFor(() => expect(document.querySelector('.m-row [aria-label="已关注，变更会通知"]')).toBeTruthy());
    answer(fail(403, 10403, '没有权限'));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('没有权限', 'err'));
    expect(document.querySelector('.m-row [aria-label="已关注，变更会通知"]')).toBeNull();
  });

  it('a follow that works says it is no star', async () => {
    const { api, service } = renderPane({ rows: [fileNode('5', '周报.docx')], routes: { 'PUT /nodes/5/follow': ok(null) } });
    await sheetItem('周报.docx', '关注');
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已关注。这不是收藏，变更会进通知中心。'));
    expect(service.calls.find((c) => c.path === '/nodes/5/follow')?.body).toEqual({ follow: true });
  });
});

describe('copy', () => {
  it('copies beside the node and points to the transfers', async () => {
    const { api, service } = renderPane({
      rows: [fileNode('5', '周报.docx', { parent_id: '0' })],
      routes: { 'POST /nodes/5/copy': ok({ task_id: 't9', type: 'copy', status: 'pending' }) },
    });
    await sheetItem('周报.docx', '创建副本');
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已创建副本，进度在传输里'));
    expect(service.calls.find((c) => c.path === '/nodes/5/copy')?.body).toEqual({ target_parent_id: '0' });
    expect(api.transfers.refresh).toHaveBeenCalled();
  });
});
