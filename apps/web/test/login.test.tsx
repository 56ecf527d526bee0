// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { describeAuthError, looksEmail, submitProblem } from '../src/app/login/loginRules';
import { LoginScreen } from '../src/app/login/LoginScreen';
import { fail, fakeService, ok, type Call } from './support/service';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__HARBEX_SHELL__;
});

describe('submitProblem', () => {
  it.each<[string, Parameters<typeof submitProblem>, string | null]>([
    ['malformed e-mail first', ['register', 'a@b', '12', 'x'], '请输入有效邮箱'],
    ['a five-digit code before the password rules', ['register', 'a@b.c', '12345', 'short'], '请输入 6 位邮箱验证码'],
    ['eight letters without a digit', ['reset', 'a@b.c', '123456', 'abcdefgh'], '密码至少 8 位，且同时包含字母和数字'],
    ['a good registration', ['register', 'a@b.c', '123456', 'abcdefg1'], null],
    ['sign-in checks nothing but the e-mail', ['login', ' a@b.c ', '', ''], null],
    ['sign-in with a blank e-mail', ['login', '  ', '', 'x'], '请输入有效邮箱'],
  ])('%s', (_, args, expected) => {
    expect(submitProblem(...args)).toBe(expected);
  });

  it.each([
    ['a@b.c', true],
    [' a@b.c ', true],
    ['a@b', false],
    ['a b@c.d', false],
    ['a@@b.c', false],
    ['a@b.c.d', true],
  ])('looksEmail(%j) = %s', (text, expected) => {
    expect(looksEmail(text)).toBe(expected);
  });

  it.each([
    [null, null],
    ['', null],
    ['11307', '后台账号不能登录客户端'],
    ['99999', '授权未完成（错误码 99999）'],
  ])('describeAuthError(%j)', (code, text) => {
    expect(describeAuthError(code)).toBe(text);
  });
});

const options = (extra = {}) => ok({ registration_enabled: true, invite_enabled: false, mail_ready: true, ...extra });

function sendCodes(answers: ((call: Call) => ReturnType<typeof ok>)[]) {
  const sent: Call[] = [];
  const route = (call: Call) => {
    sent.push(call);
    return answers[Math.min(sent.length, answers.length) - 1](call);
  };
  return { sent, route };
}

describe('LoginScreen', () => {
  it('asks for a picture only after 11513, sends it with the next code, and drops it after a success', async () => {
    const user = userEvent.setup();
    const codes = sendCodes([() => fail(400, 11513, '需要图形验证码'), () => ok({ sent: true })]);
    fakeService({
      'GET /auth/options': options(),
      'GET /auth/captcha': ok({ id: 'cap-1', image: 'data:image/png;base64,AAAA' }),
      'POST /auth/email/send-code': codes.route,
    });
    render(<LoginScreen onLoggedIn={() => undefined} />);
    await user.click(await screen.findByRole('button', { name: '注册账号' }));
    expect(screen.queryByText('图形验证码')).toBeNull();
    await user.type(screen.getByLabelText('邮箱'), 'new@harbex.test');
    await user.click(screen.getByRole('button', { name: '获取验证码' }));

    expect(await screen.findByRole('alert')).toHaveProperty('textContent', '需要先通过图形验证码');
    expect(codes.sent[0].body).toEqual({ email: 'new@harbex.test', purpose: 'register', captcha_answer: '' });
    await user.type(screen.getByLabelText('图中字符'), 'x7k2');
    await user.click(screen.getByRole('button', { name: '获取验证码' }));

    expect(await screen.findByText('验证码已发送至 new@harbex.test')).toBeTruthy();
    expect(codes.sent[1].body).toEqual({ email: 'new@harbex.test', purpose: 'register', captcha_id: 'cap-1', captcha_answer: 'x7k2' });
    expect(screen.queryByLabelText('图中字符')).toBeNull();
    expect(screen.getByRole('button', { name: '60s 后可重发' })).toHaveProperty('disabled', true);
  });

  it('sends nothing for a malformed e-mail and puts the focus on the field', async () => {
    const user = userEvent.setup();
    const service = fakeService({ 'GET /auth/options': options() });
    render(<LoginScreen onLoggedIn={() => undefined} />);
    await user.click(await screen.findByRole('button', { name: '忘记密码？' }));
    await user.type(screen.getByLabelText('邮箱'), 'nobody');
    await user.click(screen.getByRole('button', { name: '获取验证码' }));
    expect(screen.getByRole('alert').textContent).toBe('请先输入有效邮箱');
    expect(document.activeElement).toBe(screen.getByLabelText('邮箱'));
    await user.click(screen.getByRole('button', { name: '重置密码' }));
    expect(screen.getByRole('alert').textContent).toBe('请输入有效邮箱');
    expect(service.paths()).toEqual(['GET /auth/options']);
  });

  it('counts the resend wait down, and keeps counting across mode changes as the service does', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
    fakeService({ 'GET /auth/options': options(), 'POST /auth/email/send-code': ok({ sent: true }) });
    render(<LoginScreen onLoggedIn={() => undefined} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: '注册账号' }));
    fireEvent.change(screen.getByLabelText('邮箱'), { target: { value: 'a@b.cn' } });
    fireEvent.click(screen.getByRole('button', { name: '获取验证码' }));
    for (let i = 0; i < 5 && !screen.queryByRole('button', { name: '60s 后可重发' }); i++) await flush();
    expect(screen.getByRole('button', { name: '60s 后可重发' })).toHaveProperty('disabled', true);
    for (let i = 0; i < 3; i++) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getByRole('button', { name: '57s 后可重发' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '返回登录' }));
    fireEvent.click(screen.getByRole('button', { name: '忘记密码？' }));
    expect(screen.getByRole('button', { name: '57s 后可重发' })).toHaveProperty('disabled', true);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    fireEvent.click(screen.getByRole('button', { name: '返回登录' }));
    fireEvent.click(screen.getByRole('button', { name: '注册账号' }));
    expect(screen.getByRole('button', { name: '56s 后可重发' })).toHaveProperty('disabled', true);
    for (let i = 0; i < 56; i++) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getByRole('button', { name: '获取验证码' })).toHaveProperty('disabled', false);
  });

  it('hides registration and reset when mail is not ready, and says why', async () => {
    fakeService({ 'GET /auth/options': options({ mail_ready: false }) });
    render(<LoginScreen onLoggedIn={() => undefined} />);
    expect(await screen.findByText('邮件未配置时不能注册或绑定。已有密码的账号仍可登录。')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '注册账号' })).toBeNull();
    expect(screen.queryByRole('button', { name: '忘记密码？' })).toBeNull();
  });

  it('in the shell: signs in through the bridge untrimmed, fills only empty fields from the remembered login', async () => {
    const user = userEvent.setup();
    let remembered!: (v: { email: string; password: string }) => void;
    const login = vi.fn(async () => null);
    window.__HARBEX_SHELL__ = {
      login,
      logout: vi.fn(),
      savedLogin: () => new Promise((r) => (remembered = r)),
    };
    const service = fakeService({ 'GET /auth/options': options() });
    const onLoggedIn = vi.fn();
    render(<LoginScreen onLoggedIn={onLoggedIn} />);
    await user.type(screen.getByLabelText('邮箱'), ' me@harbex.test ');
    await act(async () => remembered({ email: 'old@harbex.test', password: 'saved-1' }));
    expect(screen.getByLabelText('邮箱')).toHaveProperty('value', ' me@harbex.test ');
    const password = document.querySelector<HTMLInputElement>('input[autocomplete="current-password"]')!;
    expect(password.value).toBe('saved-1');
    fireEvent.submit(password.form!);
    await waitFor(() => expect(onLoggedIn).toHaveBeenCalled());
    expect(login).toHaveBeenCalledWith(' me@harbex.test ', 'saved-1');
    expect(service.paths()).toEqual(['GET /auth/options']);
  });

  it('in the shell: a keyring left locked says so on the card', async () => {
    fakeService({ 'GET /auth/options': options() });
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn(), savedLogin: async () => Promise.reject(new Error('系统钥匙串已锁定，请解锁后重试')) };
    render(<LoginScreen onLoggedIn={() => undefined} />);
    expect(await screen.findByText('系统钥匙串已锁定，请解锁后重试')).toBeTruthy();
  });

  it('in the shell: a keyring unlocked from the card brings back the session it kept, straight into the app', async () => {
    fakeService({ 'GET /auth/options': options() });
    const login = vi.fn();
    window.__HARBEX_SHELL__ = { login, logout: vi.fn(), savedLogin: async () => ({ email: 'me@harbex.test', password: 'pw', signed_in: true }) };
    const onLoggedIn = vi.fn();
    render(<LoginScreen onLoggedIn={onLoggedIn} />);
    await waitFor(() => expect(onLoggedIn).toHaveBeenCalledTimes(1));
    expect(login).not.toHaveBeenCalled();
  });

  it('in the shell: a reset replaces the remembered password and returns to sign-in with both fields filled', async () => {
    const user = userEvent.setup();
    const rememberLogin = vi.fn(async () => null);
    window.__HARBEX_SHELL__ = { login: vi.fn(), logout: vi.fn(), rememberLogin };
    fakeService({ 'GET /auth/options': options(), 'POST /auth/email/reset-password': ok({ ok: true }) });
    render(<LoginScreen onLoggedIn={() => undefined} />);
    await user.click(await screen.findByRole('button', { name: '忘记密码？' }));
    await user.type(screen.getByLabelText('邮箱'), ' me@harbex.test');
    await user.click(screen.getByLabelText('验证码第 1 位'));
    await user.paste('123456');
    await user.type(document.querySelector<HTMLInputElement>('input[autocomplete="new-password"]')!, 'newpass99');
    await user.click(screen.getByRole('button', { name: '重置密码' }));
    expect(await screen.findByText('密码已重置，请用新密码登录')).toBeTruthy();
    expect(rememberLogin).toHaveBeenCalledWith('me@harbex.test', 'newpass99');
    expect(screen.getByRole('heading', { name: '登录' })).toBeTruthy();
    expect(document.querySelector<HTMLInputElement>('input[autocomplete="current-password"]')!.value).toBe('newpass99');
  });
});
