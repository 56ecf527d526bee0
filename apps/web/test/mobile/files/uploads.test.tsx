// @vitest-environment jsdom

// Uploads from the file input: the cellular guard, the confirmation sheet, the name question and
// the start; and a batch of only empty folders, which ends without the transfers screen.

import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UploadPick } from '@harbex/core';
import { uploadPort } from '../../../src/app/upload/port';
import { runMobileUpload } from '../../../src/mobile/pages/files/uploadJob';
import { fileNode } from '../../support/frame';
import { mobileApi } from '../../support/mobile';
import { fakeService, ok } from '../../support/service';
import { folderNode, renderPane, waitRow } from './pane';

const MiB = 1024 * 1024;

function onCellular() {
  Object.defineProperty(navigator, 'connection', { configurable: true, value: { type: 'cellular' } });
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete (navigator as { connection?: unknown }).connection;
});

function sized(name: string, size: number): File {
  const file = new File(['x'], name);
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

async function choose(files: File[]) {
  fireEvent.click(screen.getByRole('button', { name: '新建或上传' }));
  fireEvent.click(await screen.findByRole('button', { name: '上传文件' }));
  const input = document.querySelector('input[data-upload="files"]') as HTMLInputElement;
  Object.defineProperty(input, 'files', { configurable: true, value: files });
  fireEvent.change(input);
}

const cellularBar = () => screen.queryByRole('alertdialog', { name: '移动网络提醒' });
const confirmSheet = () => screen.queryByRole('dialog', { name: '确认上传' });

describe('the cellular guard', () => {
  it('19 MiB on a cellular connection goes straight to 确认上传', async () => {
    onCellular();
    renderPane({ rows: [fileNode('5', '周报.docx')] });
    await waitRow('周报.docx');
    await choose([sized('a.bin', 10 * MiB), sized('b.bin', 9 * MiB)]);
    await waitFor(() => expect(confirmSheet()).toBeTruthy());
    expect(cellularBar()).toBeNull();
    expect(confirmSheet()!.textContent).toContain('到「我的文件」，共 2 项，');
  });

  it('20 MiB holds the batch on the bar; 继续 goes on, 仅 Wi-Fi 再继续 drops it', async () => {
    onCellular();
    renderPane({ rows: [fileNode('5', '周报.docx')] });
    await waitRow('周报.docx');
    await choose([sized('a.bin', 20 * MiB)]);
    await waitFor(() => expect(cellularBar()).toBeTruthy());
    expect(cellularBar()!.textContent).toContain('当前是移动网络，这次大约 ');
    expect(confirmSheet()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '仅 Wi-Fi 再继续' }));
    expect(cellularBar()).toBeNull();
    expect(confirmSheet()).toBeNull();

    await choose([sized('a.bin', 20 * MiB)]);
    fireEvent.click(await screen.findByRole('button', { name: '继续' }));
    await waitFor(() => expect(confirmSheet()).toBeTruthy());
  });

  it('20 MiB on Wi-Fi asks nothing about the network', async () => {
    renderPane({ rows: [fileNode('5', '周报.docx')] });
    await waitRow('周报.docx');
    await choose([sized('a.bin', 20 * MiB)]);
    await waitFor(() => expect(confirmSheet()).toBeTruthy());
    expect(cellularBar()).toBeNull();
  });
});

describe('starting', () => {
  it('without clashes starts with rename, says so and opens the transfers', async () => {
    const { api, service } = renderPane({ rows: [fileNode('5', '周报.docx')], routes: { 'POST /nodes/conflicts': ok({ list: [] }) } });
    await waitRow('周报.docx');
    const file = sized('新.bin', 100);
    await choose([file]);
    fireEvent.click(await screen.findByRole('button', { name: '开始上传' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已开始上传'));
    expect(api.upload.start).toHaveBeenCalledWith('0', [file], 'rename');
    expect(api.push).toHaveBeenCalledWith({ id: 'transfers' });
    expect(service.calls.find((c) => c.path === '/nodes/conflicts')?.body).toEqual({ parent_id: '0', names: ['新.bin'] });
  });

  it('a clash asks once; closing the question cancels the whole batch', async () => {
    const { api } = renderPane({
      rows: [fileNode('5', '周报.docx')],
      routes: { 'POST /nodes/conflicts': ok({ list: [{ id: '5', name: '周报.docx', node_type: 2, size: 1, mtime: '2024-01-01T00:00:00Z' }] }) },
    });
    await waitRow('周报.docx');
    await choose([sized('周报.docx', 100)]);
    fireEvent.click(await screen.findByRole('button', { name: '开始上传' }));
    const question = await screen.findByRole('dialog', { name: '发现同名文件' });
    expect(question.textContent).toContain('位置：当前目录 · ');
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('已取消上传', 'warn'));
    expect(api.upload.start).not.toHaveBeenCalled();
    expect(api.push).not.toHaveBeenCalled();
  });

  it('a user without quota sees the reason on the sheet and nothing starts', async () => {
    const { api, service } = renderPane({ rows: [fileNode('5', '周报.docx')], me: { quota: { used: 0, limit: 0, status: 0 } as never } });
    await waitRow('周报.docx');
    await choose([sized('a.bin', 100)]);
    await waitFor(() => expect(confirmSheet()?.textContent).toContain('个人额度尚未分配，当前不能上传。请联系管理员'));
    fireEvent.click(screen.getByRole('button', { name: '开始上传' }));
    expect(api.toast).toHaveBeenCalledWith('个人额度尚未分配，当前不能上传。请联系管理员', 'warn');
    expect(service.paths().filter((p) => p.startsWith('POST'))).toEqual([]);
  });
});

describe('a folder upload of only empty folders', () => {
  it('creates them, says "已新建 {n} 个文件夹" and opens no transfers', async () => {
    let next = 100;
    const service = fakeService({ 'POST /nodes': (call) => ok(folderNode(String(next++), (call.body as { name: string }).name)) });
    const api = mobileApi();
    const reload = vi.fn();
    const openTransfers = vi.fn();
    const picks: UploadPick[] = [
      { file: null, path: '资料' },
      { file: null, path: '资料/图纸' },
      { file: null, path: '空' },
    ];
    const outcome = await runMobileUpload(
      { port: uploadPort(api.upload, async () => 'rename'), blocked: null, toast: api.toast, reload, openTransfers },
      { picks, parentId: '0', parentName: '我的文件' },
    );
    expect(outcome).toBe('folders');
    expect(api.toast).toHaveBeenCalledWith('已新建 3 个文件夹');
    expect(reload).toHaveBeenCalled();
    expect(openTransfers).not.toHaveBeenCalled();
    expect(api.upload.start).not.toHaveBeenCalled();
    expect(service.calls.map((c) => (c.body as { name: string }).name)).toEqual(['资料', '图纸', '空']);
  });
});
