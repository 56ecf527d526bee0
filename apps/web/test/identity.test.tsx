// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { identityApi, type AuthMe, type Node, type OrgInvite } from '@harbex/core';
import { accountFace } from '../src/app/identity/accountFace';
import { INVITE_POLL_MS, InviteBanner } from '../src/pc/identity/InviteBanner';
import { SecurityDialog } from '../src/pc/identity/SecurityDialog';
import { useProfileEditor } from '../src/pc/identity/useProfileEditor';
import { FileControl } from '../src/pc/dialogs/FileControl';
import { fail, fakeService, ok, type Call } from './support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const me = { id: '1', name: '组织名', tenant_id: '1', role: 4, features: {}, quota: { used: 0, limit: 1, status: 0 } } as AuthMe;

describe('accountFace', () => {
  const user = { ...me, avatar_url: '/a.png', custom_name: '小王', custom_avatar_url: '/b.png' };
  it.each<[boolean, Partial<AuthMe>, { name: string; avatarUrl: string }]>([
    [true, user, { name: '组织名', avatarUrl: '/a.png' }],
    [false, user, { name: '小王', avatarUrl: '/b.png' }],
    [false, { ...user, custom_name: '', custom_avatar_url: '' }, { name: '组织名', avatarUrl: '/a.png' }],
  ])('inside the IM host %s', (im, who, face) => {
    expect(accountFace(who as AuthMe, im)).toEqual(face);
  });
});

describe('profile editor', () => {
  it('refuses a blank nickname, a picture above 2 MiB, and uploads the same picture twice', async () => {
    const avatars: Call[] = [];
    fakeService({ 'POST /auth/me/avatar': (c) => (avatars.push(c), ok({ avatar_url: '/x.png' })), 'GET /auth/me': ok(me) });
    const toast = vi.fn();
    const onMe = vi.fn();
    function Host() {
      const editor = useProfileEditor(me, onMe, toast);
      return (
        <>
          <button type="button" onClick={editor.rename}>
            改昵称
          </button>
          {editor.node}
        </>
      );
    }
    render(<Host />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: '改昵称' }));
    await user.clear(screen.getByLabelText('显示名称'));
    await user.type(screen.getByLabelText('显示名称'), '   ');
    await user.click(screen.getByRole('button', { name: '保存' }));
    expect(toast).toHaveBeenCalledWith('昵称不能为空', 'warn');

    const chooser = screen.getByTestId('avatar-chooser') as HTMLInputElement;
    await user.upload(chooser, new File([new Uint8Array(3 * 1024 * 1024)], 'big.png', { type: 'image/png' }));
    expect(toast).toHaveBeenCalledWith('头像不能超过 2MB', 'warn');
    const small = new File(['png'], 'me.png', { type: 'image/png' });
    await user.upload(chooser, small);
    await waitFor(() => expect(toast).toHaveBeenCalledWith('头像已更新', 'ok'));
    await user.upload(chooser, small);
    await waitFor(() => expect(avatars).toHaveLength(2));
    expect(chooser.value).toBe('');
  });
});

describe('InviteBanner', () => {
  it('shows the next pending invitation after a rejection', async () => {
    const invite = (id: string, tenant: string) => ({ id, email: 'a@b.c', status: 'pending', dept_ext_id: 'd', dept_name: '研发部', tenant_id: '2', tenant_name: tenant, expires_at: '', result_note: '' });
    fakeService({
      'GET /auth/invites': ok({ list: [invite('1', '甲公司'), { ...invite('9', '丙公司'), status: 'rejected' }, invite('2', '乙公司')] }),
      'POST /auth/invites/1/reject': ok(null),
    });
    render(<InviteBanner onAccepted={() => undefined} />);
    expect(await screen.findByText('甲公司 邀请你加入 研发部')).toBeTruthy();
    await userEvent.setup().click(screen.getByRole('button', { name: '拒绝' }));
    expect(await screen.findByText('乙公司 邀请你加入 研发部')).toBeTruthy();
  });
});

describe('InviteBanner polls', () => {
  it('drops a poll that started before a rejection', async () => {
    const invite = (id: string, tenant: string) => ({ id, email: 'a@b.c', status: 'pending', dept_ext_id: 'd', dept_name: '研发部', tenant_id: '2', tenant_name: tenant, expires_at: '', result_note: '' }) as OrgInvite;
    const both = [invite('1', '甲公司'), invite('2', '乙公司')];
    let stale: (list: OrgInvite[]) => void = () => undefined;
    const reply = new Promise<OrgInvite[]>((r) => (stale = r));
    vi.spyOn(identityApi, 'myInvites').mockResolvedValueOnce(both).mockReturnValueOnce(reply);
    fakeService({ 'POST /auth/invites/1/reject': ok(null) });
    let poll: () => void = () => undefined;
    const timer = globalThis.setInterval;
    vi.spyOn(globalThis, 'setInterval').mockImplementation(((fn: () => void, ms?: number) =>
      ms === INVITE_POLL_MS ? ((poll = fn), 0) : timer(fn, ms)) as unknown as typeof setInterval);
    render(<InviteBanner onAccepted={() => undefined} />);
    expect(await screen.findByText('甲公司 邀请你加入 研发部')).toBeTruthy();
    poll();
    await userEvent.setup().click(screen.getByRole('button', { name: '拒绝' }));
    expect(await screen.findByText('乙公司 邀请你加入 研发部')).toBeTruthy();
    // The poll's answer still lists the invitation as it was before the rejection.
    stale(both);
    await act(() => reply);
    expect(screen.queryByText('甲公司 邀请你加入 研发部')).toBeNull();
    expect(screen.getByText('乙公司 邀请你加入 研发部')).toBeTruthy();
  });
});

describe('SecurityDialog', () => {
  it('asks to wait when the service wants a picture before sending a code', async () => {
    fakeService({ 'POST /auth/email/send-code': fail(400, 11513, '需要图形验证码') });
    render(<SecurityDialog kind="verify" me={{ email: 'a@b.cn' }} onClose={() => undefined} onChanged={() => undefined} />);
    await userEvent.setup().click(screen.getByRole('button', { name: '发送验证码' }));
    expect((await screen.findByRole('alert')).textContent).toBe('发送过于频繁，请稍后再试');
  });

  it('shows the personal drive on 11522 and merges with the same answers and confirm', async () => {
    const binds: Call[] = [];
    fakeService({
      'POST /auth/email/send-code': ok({ sent: true }),
      'POST /auth/email/bind': (c) => {
        binds.push(c);
        return (c.body as { confirm?: boolean }).confirm
          ? ok({ ok: true })
          : fail(409, 11522, '这个邮箱已有个人盘', { count: 2, used_bytes: 2048, items: [{ name: '旧文件.txt', size: 10 }, { path: '无名' }] });
      },
      'GET /auth/me': ok({ ...me, email: 'x@y.cn' }),
    });
    const onChanged = vi.fn();
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<SecurityDialog kind="bind" me={{}} forced onClose={onClose} onChanged={onChanged} />);
    expect(screen.queryByRole('button', { name: '取消' })).toBeNull();
    await user.type(screen.getByLabelText('邮箱'), 'x@y.cn');
    await user.click(screen.getByRole('button', { name: '发送验证码' }));
    await user.click(await screen.findByLabelText('验证码第 1 位'));
    await user.paste('654321');
    const secrets = document.querySelectorAll<HTMLInputElement>('input[autocomplete="new-password"]');
    await user.type(secrets[0], 'abcdefg1');
    await user.type(secrets[1], 'abcdefg1');
    await user.click(screen.getByRole('button', { name: '完成绑定' }));

    const merge = await screen.findByRole('dialog', { name: '个人盘内容' });
    expect(merge.textContent).toContain('旧文件.txt');
    expect(merge.textContent).toContain('2 项');
    await user.click(screen.getByRole('button', { name: '返回' }));
    expect(screen.queryByRole('dialog', { name: '个人盘内容' })).toBeNull();
    await user.click(screen.getByRole('button', { name: '查看个人盘' }));
    await user.click(await screen.findByRole('button', { name: '确认并入' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(binds.map((b) => b.body)).toEqual([
      { email: 'x@y.cn', code: '654321', password: 'abcdefg1' },
      { email: 'x@y.cn', code: '654321', password: 'abcdefg1', confirm: true },
    ]);
    expect(onChanged).toHaveBeenCalledWith(expect.objectContaining({ email: 'x@y.cn' }));
  });
});

describe('FileControl', () => {
  const file = { id: '3', name: '合同.pdf', node_type: 2, size: 1, perm: 31, mtime: '', classification: 2 } as Node;
  const levels = [
    { level: 1, name: '内部', color: '#2b6fff' },
    { level: 2, name: '秘密', color: '#ff9f43' },
    { level: 3, name: '机密', color: '#f25555' },
  ];

  it('lists no level above the clearance and wants a reason for lowering', async () => {
    const service = fakeService({ 'PATCH /nodes/3/classification': ok(file) });
    const toast = vi.fn();
    const user = userEvent.setup();
    render(<FileControl action="class" node={file} clearance={2} levels={levels} onClose={() => undefined} onChanged={() => undefined} onToast={toast} />);
    expect(screen.queryByRole('radio', { name: '机密' })).toBeNull();
    expect(screen.getByText('你的密级是秘密。不能标成比自己更高的档。标密后只能分享给本租户里级别够的成员。')).toBeTruthy();
    await user.click(screen.getByRole('radio', { name: '内部' }));
    expect(screen.getByPlaceholderText('请填写降低原因')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '保存' }));
    expect(toast).toHaveBeenCalledWith('降低密级需要填写原因', 'warn');
    expect(service.calls).toEqual([]);
    await user.type(screen.getByPlaceholderText('请填写降低原因'), ' 已公开 ');
    await user.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(service.calls[0]?.body).toEqual({ classification: 1, reason: '已公开', apply_to_children: false }));
  });

  it('takes at most 20 recipients for an urge', async () => {
    const people = Array.from({ length: 21 }, (_, i) => ({ user_id: String(i + 10), name: `同事${i + 1}` }));
    fakeService({ 'GET /nodes/3/urge-candidates': ok({ list: people }) });
    const toast = vi.fn();
    const user = userEvent.setup();
    render(<FileControl action="urge" node={file} clearance={0} levels={[]} onClose={() => undefined} onChanged={() => undefined} onToast={toast} />);
    const boxes = await screen.findAllByRole('checkbox');
    for (const box of boxes.slice(0, 20)) await user.click(box);
    expect(screen.getByText('接收人（已选 20 / 20）')).toBeTruthy();
    await user.click(boxes[20]);
    expect(toast).toHaveBeenCalledWith('最多选择 20 名同事', 'warn');
    expect((boxes[20] as HTMLInputElement).checked).toBe(false);
  });
});
