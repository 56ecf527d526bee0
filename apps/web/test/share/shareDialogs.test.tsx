// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NETWORK_ERROR_MESSAGE, readShareTicket, type Node, type Share } from '@harbex/core';
import { ShareDialog, ShareOfferDialog } from '../../src/pc/share';
import { fail, fakeService, ok } from '../support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  sessionStorage.clear();
});

const node = { id: '11', name: '方案.pdf', node_type: 2, perm: 31 } as Node;
const share = {
  id: '5',
  node_id: '11',
  node_name: '方案.pdf',
  token: 'abcdefghijklmnopqrstuvwxyz',
  perm: 5,
  status: 'active',
  password_set: false,
  access_count: 0,
  allow_download: true,
  internal_only: false,
  watermark: false,
  created_at: '2025-01-01T00:00:00Z',
  targets: [],
} as unknown as Share;
const TOKEN = 'abcdefghijklmnopqrstuvwxyz';

describe('the share dialog', () => {
  it('warns and sends nothing for an internal share with "指定范围" and nobody chosen', async () => {
    const service = fakeService({ 'GET /org/tree': ok({ departments: [], members: [] }) });
    const onToast = vi.fn();
    render(<ShareDialog node={node} onClose={() => undefined} onToast={onToast} />);
    fireEvent.click(screen.getByRole('radio', { name: '企业内' }));
    fireEvent.click(screen.getByRole('radio', { name: '指定范围' }));
    const picker = await screen.findByRole('dialog', { name: '选择成员' });
    fireEvent.click(picker.querySelector('button.btn:not(.primary)')!);
    fireEvent.click(screen.getByRole('button', { name: '创建链接' }));
    expect(onToast).toHaveBeenCalledWith('请从组织架构选择成员或部门', 'warn');
    expect(service.paths().filter((p) => p.startsWith('POST'))).toEqual([]);
  });

  it('creates a public link with its password and shows the result with the link to copy', async () => {
    const service = fakeService({ 'POST /shares': (call) => ok({ ...share, password_set: true, url: undefined, ...(call.body as object) }) });
    const onCreated = vi.fn();
    render(<ShareDialog node={node} onClose={() => undefined} onCreated={onCreated} onToast={() => undefined} />);
    fireEvent.change(screen.getByPlaceholderText('可不填'), { target: { value: ' ab12 ' } });
    fireEvent.click(screen.getByRole('button', { name: '创建链接' }));
    const link = (await screen.findByLabelText('分享链接')) as HTMLInputElement;
    expect(link.value).toMatch(/\/#\/s\/abcdefghijklmnopqrstuvwxyz$/);
    expect(screen.getByText('ab12')).toBeTruthy();
    const body = service.calls.find((c) => c.path === '/shares')!.body as Record<string, unknown>;
    expect(body).toMatchObject({ node_id: '11', perm: 5, password: 'ab12', allow_download: true, internal_only: false, watermark: false, targets: [] });
    expect(Date.parse(body.expire_at as string) - Date.now()).toBeGreaterThan(6.9 * 86_400_000);
    expect(body).not.toHaveProperty('remark');
    expect(onCreated).toHaveBeenCalled();
  });

  it('editing with "保持当前" sends no expiry and closes with "分享已更新"', async () => {
    const service = fakeService({ 'PATCH /shares/5': (call) => ok({ ...share, ...(call.body as object) }) });
    const onToast = vi.fn();
    const onClose = vi.fn();
    render(<ShareDialog share={share} onClose={onClose} onToast={onToast} />);
    expect(screen.queryByPlaceholderText('可不填')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: '允许下载' }));
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onToast).toHaveBeenCalledWith('分享已更新', 'ok');
    const body = service.calls.find((c) => c.method === 'PATCH')!.body as Record<string, unknown>;
    expect(body).toEqual({ perm: 1, allow_download: false, audience: 'public', targets: [], watermark: false, remark: '' });
  });
});

describe('the share offer', () => {
  it('a revoked share says it cannot be opened and cannot be confirmed', async () => {
    fakeService({ [`GET /s/${TOKEN}`]: fail(404, 10600, '分享已失效或已被撤销') });
    render(<ShareOfferDialog token={TOKEN} link="" onDismiss={() => undefined} onOpen={() => undefined} />);
    expect(await screen.findByText('这条分享已经失效')).toBeTruthy();
    expect((screen.getByRole('button', { name: '查看' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a wrong password is "提取密码不正确", a lost connection says so instead, the right one keeps the ticket', async () => {
    const service = fakeService({
      [`GET /s/${TOKEN}`]: ok({ share: { need_password: true, creator_name: '李雷' }, node: { name: '方案.pdf' } }),
      [`POST /s/${TOKEN}/verify`]: fail(400, 10600, '提取码错误'),
    });
    const onOpen = vi.fn();
    render(<ShareOfferDialog token={TOKEN} link="" onDismiss={() => undefined} onOpen={onOpen} />);
    await screen.findByText('李雷 分享的文件：方案.pdf');
    fireEvent.click(screen.getByRole('button', { name: '查看' }));
    expect(await screen.findByText('请输入提取密码')).toBeTruthy();
    expect(service.paths().some((p) => p.endsWith('/verify'))).toBe(false);
    fireEvent.change(screen.getByPlaceholderText('请输入提取密码'), { target: { value: 'ab12' } });
    fireEvent.click(screen.getByRole('button', { name: '查看' }));
    expect(await screen.findByText('提取密码不正确')).toBeTruthy();
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    fireEvent.click(screen.getByRole('button', { name: '查看' }));
    expect(await screen.findByText(NETWORK_ERROR_MESSAGE)).toBeTruthy();
    expect(screen.queryByText('提取密码不正确')).toBeNull();
    fakeService({ [`POST /s/${TOKEN}/verify`]: ok({ share_token: 'st_1', expires_in: 7200 }) });
    fireEvent.click(screen.getByRole('switch', { name: '不再提示' }));
    fireEvent.click(screen.getByRole('button', { name: '查看' }));
    await waitFor(() => expect(onOpen).toHaveBeenCalledWith(true));
    expect(readShareTicket(TOKEN)).toBe('st_1');
  });
});
