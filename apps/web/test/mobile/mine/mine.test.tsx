// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AuthMe } from '@harbex/core';
import { ForcedEmailBind, MinePane, quotaPercent } from '../../../src/mobile/pages/mine';
import { renderMobile } from '../../support/mobile';
import { fail, ok, type Call } from '../../support/service';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const IM_UA = 'Mozilla/5.0 (Linux; Android 14) Mobile tinglan(ABC_1) Android';
const GiB = 1024 ** 3;
const pane = () => <MinePane active onChrome={vi.fn()} />;

function pick(input: HTMLElement, file: File) {
  fireEvent.change(input, { target: { files: [file] } });
}

/** Records what is written to the file input's value (jsdom keeps a file input's value empty). */
function watchValue(input: HTMLInputElement) {
  const writes: string[] = [];
  Object.defineProperty(input, 'value', { configurable: true, get: () => '', set: (v: string) => writes.push(v) });
  return writes;
}

describe('the account card', () => {
  it('a picture that fails to load reloads the user once per address, never in a loop', async () => {
    const view = renderMobile(pane(), { me: { custom_avatar_url: '/avatars/1?v=1' } });
    const { api } = view;
    fireEvent.error(view.container.querySelector('img.m-avatar')!);
    expect(api.reloadMe).toHaveBeenCalledTimes(1);
    expect(screen.getByText('演')).toBeTruthy();
    // The reloaded user names the same broken address: the initial stays, nothing reloads.
    api.me = { ...api.me };
    view.rerender(pane());
    expect(view.container.querySelector('img.m-avatar')).toBeNull();
    // A new address is tried, and may fail once too; going back to the broken one does not retry.
    api.me = { ...api.me, custom_avatar_url: '/avatars/1?v=2' };
    view.rerender(pane());
    fireEvent.error(view.container.querySelector('img.m-avatar')!);
    api.me = { ...api.me, custom_avatar_url: '/avatars/1?v=1' };
    view.rerender(pane());
    expect(view.container.querySelector('img.m-avatar')).toBeNull();
    expect(api.reloadMe).toHaveBeenCalledTimes(2);
  });

  it('uploads the same picture twice, emptying the chooser after each pick', async () => {
    const { api, service } = renderMobile(pane(), { routes: { 'POST /auth/me/avatar': ok({ avatar_url: '/avatars/1?v=1' }) } });
    const input = screen.getByTestId('m-avatar-input') as HTMLInputElement;
    const writes = watchValue(input);
    const face = new File(['png'], 'face.png', { type: 'image/png' });
    pick(input, face);
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('头像已更新', 'ok'));
    pick(input, face);
    await waitFor(() => expect(service.paths().filter((p) => p === 'POST /auth/me/avatar')).toHaveLength(2));
    expect(writes).toEqual(['', '']);
    expect(api.reloadMe).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(document.querySelector<HTMLImageElement>('img.m-avatar')?.src).toContain('/harbex/api/v1/avatars/1?v=1'));
  });

  it('refuses a 3 MiB picture before sending anything', async () => {
    const { api, service } = renderMobile(pane());
    pick(screen.getByTestId('m-avatar-input'), new File([new Uint8Array(3 * 1024 * 1024)], 'big.png', { type: 'image/png' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('头像不能超过 2MB', 'warn'));
    expect(service.calls).toEqual([]);
  });

  it('saves a nickname, refusing a blank one', async () => {
    const { api, service } = renderMobile(pane(), { routes: { 'PUT /auth/me': ok({ name: '小王' }) } });
    fireEvent.click(screen.getByRole('button', { name: '修改昵称' }));
    const field = screen.getByLabelText('显示名称') as HTMLInputElement;
    expect(field.maxLength).toBe(64);
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('昵称不能为空', 'warn'));
    expect(service.calls).toEqual([]);
    fireEvent.change(field, { target: { value: ' 小王 ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('昵称已更新', 'ok'));
    expect(service.calls[0]).toMatchObject({ method: 'PUT', path: '/auth/me', body: { name: '小王' } });
    expect(screen.queryByRole('dialog', { name: '修改昵称' })).toBeNull();
  });

  it('inside the IM web view offers 重新授权, not the nickname or the picture', () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(IM_UA);
    renderMobile(pane(), { me: { department: '', email: 'a@b.cn', email_verified: true } });
    expect(screen.getByRole('button', { name: '重新授权' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '修改昵称' })).toBeNull();
    expect(screen.queryByRole('button', { name: '更换头像' })).toBeNull();
    expect(screen.getByText('未同步部门 · 来自 IM')).toBeTruthy();
  });

  it.each<[string, Partial<AuthMe>, string, string]>([
    ['no address', { email: '' }, '未绑定邮箱', '未绑定'],
    ['no address and no organisation', { email: '', has_org: false }, '个人盘', '未绑定'],
    ['an unverified address', { email: 'a@b.cn', email_verified: false }, 'a@b.cn', '未验证 · 去验证'],
    ['an address to verify again', { email: 'a@b.cn', email_verified: true, must_verify_email: true }, 'a@b.cn', '未验证 · 去验证'],
    ['a verified address', { email: 'a@b.cn', email_verified: true }, 'a@b.cn', '已验证'],
  ])('with %s reads its address line and badge', (_, me, line, badge) => {
    renderMobile(pane(), { me });
    const card = screen.getByRole('region', { name: '账号' });
    expect(within(card).getByText(line)).toBeTruthy();
    expect(within(card).getByText(badge)).toBeTruthy();
  });
});

describe('quota', () => {
  it.each([
    [{ used: 2.5 * GiB, limit: 10 * GiB, status: 0 }, 25],
    [{ used: 12 * GiB, limit: 10 * GiB, status: 0 }, 100],
    [{ used: 0, limit: 0, status: 0 }, null],
    [{ used: 0, limit: 10 * GiB, status: 1 }, null],
  ] as const)('%o fills %s', (quota, percent) => {
    expect(quotaPercent(quota)).toBe(percent);
  });

  it('says so when no quota is assigned', () => {
    renderMobile(pane(), { me: { quota: { used: 0, limit: 0, status: 0 } } });
    expect(screen.getByText('尚未分配额度，当前不能上传')).toBeTruthy();
  });
});

describe('the security sheet', () => {
  const bindRoutes = (bind: (call: Call) => ReturnType<typeof ok>) => ({ 'POST /auth/email/send-code': ok({ sent: true }), 'POST /auth/email/bind': bind });

  async function sendCodeTo(address: string) {
    fireEvent.click(screen.getByRole('button', { name: /邮箱/ }));
    fireEvent.change(screen.getByLabelText('邮箱'), { target: { value: address } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送验证码' })));
  }

  function fillCodeAndPassword() {
    fireEvent.change(screen.getByLabelText('验证码第 1 位'), { target: { value: '123456' } });
    fireEvent.change(screen.getByLabelText('登录密码'), { target: { value: 'abc12345' } });
    fireEvent.change(screen.getByLabelText('确认密码'), { target: { value: 'abc12345' } });
  }

  it('keeps 发送验证码 off for an address without a dot after the at sign', () => {
    renderMobile(pane(), { me: { email: '' } });
    fireEvent.click(screen.getByRole('button', { name: /邮箱/ }));
    const send = () => screen.getByRole('button', { name: '发送验证码' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('邮箱'), { target: { value: 'me@host' } });
    expect(send().disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('邮箱'), { target: { value: 'me@host.cn' } });
    expect(send().disabled).toBe(false);
  });

  it('counts the resend down from 60 seconds, once a second', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { api } = renderMobile(pane(), { me: { email: '' }, routes: bindRoutes(() => ok({ ok: true })) });
    await sendCodeTo('me@host.cn');
    expect(api.toast).toHaveBeenCalledWith('验证码已发送', 'ok');
    expect(screen.getByText('验证码已发送至 me@host.cn')).toBeTruthy();
    expect((screen.getByRole('button', { name: '60s 后可重新发送' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByRole('button', { name: '59s 后可重新发送' })).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(59 * 1000));
    expect((screen.getByRole('button', { name: '重新发送' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('binds with a mismatch refused, and closes with 邮箱已绑定', async () => {
    const { api, service } = renderMobile(pane(), { me: { email: '' }, routes: bindRoutes(() => ok({ ok: true })) });
    await sendCodeTo('me@host.cn');
    fillCodeAndPassword();
    fireEvent.change(screen.getByLabelText('确认密码'), { target: { value: 'abc123456' } });
    expect(screen.getByText('两次输入的新密码不一致')).toBeTruthy();
    expect((screen.getByRole('button', { name: '完成' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('确认密码'), { target: { value: 'abc12345' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '完成' })));
    expect(service.calls.at(-1)).toMatchObject({ path: '/auth/email/bind', body: { email: 'me@host.cn', code: '123456', password: 'abc12345' } });
    expect(api.reloadMe).toHaveBeenCalled();
    expect(api.toast).toHaveBeenCalledWith('邮箱已绑定', 'ok');
    expect(screen.queryByRole('dialog', { name: '绑定邮箱' })).toBeNull();
  });

  it('shows the personal drive on 11522; 返回 keeps the sheet, 确认并入 binds with confirm', async () => {
    const preview = {
      email: 'me@host.cn',
      count: 3,
      used_bytes: 2048,
      truncated: true,
      items: [
        { name: '旅行', path: '/旅行', folder: true, size: 0, trash: false, updated_at: '2024-05-01T08:00:00Z' },
        { name: '旧.txt', path: '/旧.txt', folder: false, size: 1024, trash: true, updated_at: '2024-05-01T08:00:00Z' },
      ],
    };
    const bind = vi.fn((call: Call) => ((call.body as { confirm?: boolean }).confirm ? ok({ ok: true }) : fail(409, 11522, '这个邮箱已有个人盘', preview)));
    const { api } = renderMobile(pane(), { me: { email: '' }, routes: bindRoutes(bind) });
    await sendCodeTo('me@host.cn');
    fillCodeAndPassword();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '完成' })));
    const dialog = screen.getByRole('dialog', { name: '个人盘内容' });
    expect(within(dialog).getByText('这个邮箱已有个人盘')).toBeTruthy();
    expect(within(dialog).getByText('3 项 · 2 KB')).toBeTruthy();
    expect(within(dialog).getByText(/^\/旧\.txt · 回收站 · 1 KB · /)).toBeTruthy();
    expect(within(dialog).getByText('还有更多，这里只列出前 2 项。')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '返回' }));
    expect(screen.queryByRole('dialog', { name: '个人盘内容' })).toBeNull();
    expect(screen.getByText('个人盘有 3 项内容，再次查看')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '查看个人盘' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '确认并入' })));
    expect(bind.mock.calls.at(-1)?.[0].body).toEqual({ email: 'me@host.cn', code: '123456', password: 'abc12345', confirm: true });
    expect(api.toast).toHaveBeenCalledWith('邮箱已绑定', 'ok');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('changes the password and reloads the page 600 ms later', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const reload = vi.fn();
    const { pageEnv } = await import('@harbex/core');
    vi.spyOn(pageEnv, 'reload').mockImplementation(reload);
    const { api, service } = renderMobile(pane(), {
      me: { email: 'a@b.cn', email_verified: true },
      routes: { 'POST /auth/email/send-code': ok({ sent: true }), 'POST /auth/email/change-password': ok({ ok: true }) },
    });
    fireEvent.click(screen.getByRole('button', { name: '修改' }));
    expect(screen.getByText('验证码会发到 a@b.cn。保存后需要重新登录。')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送验证码' })));
    expect(service.calls[0].body).toEqual({ email: 'a@b.cn', purpose: 'change' });
    fireEvent.change(screen.getByLabelText('验证码第 1 位'), { target: { value: '654321' } });
    fireEvent.change(screen.getByLabelText('新密码'), { target: { value: 'xyz98765' } });
    fireEvent.change(screen.getByLabelText('确认密码'), { target: { value: 'xyz98765' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '保存' })));
    expect(api.toast).toHaveBeenCalledWith('密码已修改，请重新登录', 'ok');
    expect(reload).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(600));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('the forced form has no 取消 and leads with the IM line', () => {
    renderMobile(<ForcedEmailBind />, { me: { email: '', external_user_id: 'im:1' } });
    expect(screen.getByRole('dialog', { name: '绑定邮箱' })).toBeTruthy();
    expect(screen.getByText(/^IM 授权后还没有邮箱。/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: '取消' })).toBeNull();
    fireEvent.click(screen.getByTestId('m-mask'));
    expect(screen.getByRole('dialog', { name: '绑定邮箱' })).toBeTruthy();
  });

  it('the invitation switch of a user without an organisation', async () => {
    const { api, service } = renderMobile(pane(), { me: { has_org: false, allow_pull: true }, routes: { 'PUT /auth/me': ok({ allow_pull: false }) } });
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: '允许被组织邀请' })));
    expect(service.calls[0]).toMatchObject({ method: 'PUT', body: { allow_pull: false } });
    expect(api.toast).toHaveBeenCalledWith('已关闭被邀请', 'ok');
  });
});

describe('settings', () => {
  it('上传并发 applies to the upload engine at once and patches the preference', () => {
    const { api } = renderMobile(pane());
    fireEvent.click(screen.getByRole('button', { name: /上传并发/ }));
    fireEvent.click(screen.getByRole('button', { name: '5' }));
    expect(api.upload.setConcurrency).toHaveBeenCalledWith(5);
    expect(api.patchPrefs).toHaveBeenCalledWith({ upload_concurrency: 5 });
  });

  it.each([
    [{}, ['舒适', '名称', '1', '7']],
    [{ density: 'compact', default_sort: 'mtime', upload_concurrency: 3, home_preview: 13 }, ['紧凑', '修改时间', '3', '7']],
    [{ home_preview: 9 }, ['舒适', '名称', '1', '9']],
  ] as const)('preferences %o read %o', (prefs, values) => {
    renderMobile(pane(), { api: { prefs } });
    const shown = ['密度', '默认排序', '上传并发', '常用条数'].map((label) => screen.getByRole('button', { name: new RegExp(`^${label}`) }).textContent?.slice(label.length));
    expect(shown).toEqual(values);
  });

  it('the theme switch stores the theme on the device and says which', () => {
    const { api } = renderMobile(pane());
    fireEvent.click(screen.getByRole('radio', { name: '深色' }));
    expect(localStorage.getItem('harbex_mobile_theme')).toBe('dark');
    expect(document.body.classList.contains('dark')).toBe(true);
    expect(api.toast).toHaveBeenCalledWith('深色主题', 'ok');
  });

  it('the notification switches are on unless false, and patch their preference', () => {
    const { api } = renderMobile(pane(), { api: { prefs: { notify_comment: false } } });
    expect(screen.getByRole('switch', { name: '收到共享时通知' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('switch', { name: '评论与 @ 我时通知' }));
    expect(api.patchPrefs).toHaveBeenCalledWith({ notify_comment: true });
  });
});
