// The login card's state and operations: sign-in, registration and password reset with e-mail
// codes, the picture challenge that the service may demand before sending a code, and the
// remembered login of the desktop shell.

import { useEffect, useRef, useState, type FormEvent } from 'react';
import { desktopShell, identityApi, messageOf, needsCaptcha, setProductName, type AuthOptions, type Captcha } from '@harbex/core';
import { CODE_RESEND_SECONDS, looksEmail, submitProblem, type LoginMode } from './loginRules';

export const CAPTCHA_NEEDED = '需要先通过图形验证码';

export function useLoginForm(onLoggedIn: () => void) {
  const [mode, setModeRaw] = useState<LoginMode>('login');
  const [options, setOptions] = useState<AuthOptions | null>(null);
  const [email, setEmailRaw] = useState('');
  const [password, setPasswordRaw] = useState('');
  const [name, setName] = useState('');
  const [code, setCodeRaw] = useState('');
  const [captcha, setCaptcha] = useState<Captcha | null>(null);
  const [answer, setAnswer] = useState('');
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [left, setLeft] = useState(0);
  const emailRef = useRef<HTMLInputElement>(null);
  const focusEmailNext = useRef(false);

  // Read by the start's effect, which runs once: the newest callback of the screen.
  const signedIn = useRef(onLoggedIn);
  useEffect(() => {
    signedIn.current = onLoggedIn;
  });

  useEffect(() => {
    let live = true;
    const shell = desktopShell();
    if (shell?.savedLogin) {
      shell
        .savedLogin()
        .then((saved) => {
          if (!live) return;
          if (saved?.signed_in) {
            signedIn.current();
            return;
          }
          // What the user typed meanwhile wins.
          if (saved?.email) setEmailRaw((typed) => typed || saved.email);
          if (saved?.password) setPasswordRaw((typed) => typed || saved.password);
        })
        // Nothing kept is no news; a keyring the user left locked is, or 登录 fails without a word.
        .catch((e: unknown) => {
          if (live && messageOf(e)) setError(messageOf(e));
        });
    }
    identityApi
      .options()
      .then((got) => {
        if (!live) return;
        setOptions(got);
        setProductName(got?.product_name);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (left <= 0) return undefined;
    const t = setTimeout(() => setLeft((n) => Math.max(0, n - 1)), 1000);
    return () => clearTimeout(t);
  }, [left]);

  useEffect(() => {
    if (!focusEmailNext.current) return;
    focusEmailNext.current = false;
    emailRef.current?.focus();
  }, [mode]);

  const canRegister = !!options?.registration_enabled && !!options?.mail_ready;
  const mailReady = !!options?.mail_ready;
  const needCode = mode !== 'login';

  const setMode = (next: LoginMode) => {
    setModeRaw(next);
    setError('');
    setNotice('');
    setCodeRaw('');
    // The wait stays: the service counts it per address, whatever the code is for.
    if (next === 'login') focusEmailNext.current = true;
  };

  const typed = <T,>(setter: (v: T) => void) => (value: T) => {
    setter(value);
    setError('');
  };

  const loadCaptcha = async () => {
    setAnswer('');
    try {
      setCaptcha(await identityApi.captcha());
    } catch {
      // No picture, no field; the error line still says why the code was not sent.
    }
  };

  const sendCode = async () => {
    if (!looksEmail(email)) {
      setError('请先输入有效邮箱');
      emailRef.current?.focus();
      return;
    }
    setSending(true);
    setError('');
    try {
      await identityApi.sendCode({
        email,
        purpose: mode === 'register' ? 'register' : 'reset',
        captcha_id: captcha?.id,
        captcha_answer: captcha ? answer : '',
      });
      setLeft(CODE_RESEND_SECONDS);
      setCaptcha(null);
      setAnswer('');
      setNotice(`验证码已发送至 ${email.trim()}`);
    } catch (e) {
      if (needsCaptcha(e)) {
        await loadCaptcha();
        setError(CAPTCHA_NEEDED);
      } else {
        setError(messageOf(e));
        // The service spends a picture on every answer it checks, right or wrong.
        if (captcha) await loadCaptcha();
      }
    } finally {
      setSending(false);
    }
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    const problem = submitProblem(mode, email, code, password);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError('');
    try {
      if (mode === 'login') {
        await identityApi.login(email, password);
        onLoggedIn();
      } else if (mode === 'register') {
        await identityApi.register({ email, code, password, name });
        onLoggedIn();
      } else {
        await identityApi.resetPassword({ email, code, password });
        const shell = desktopShell();
        if (shell?.rememberLogin) {
          try {
            await shell.rememberLogin(email.trim(), password);
          } catch {
            // The reset is done; only the remembered password stays old.
          }
        }
        setModeRaw('login');
        setCodeRaw('');
        setNotice('密码已重置，请用新密码登录');
      }
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };

  return {
    mode,
    setMode,
    options,
    canRegister,
    mailReady,
    needCode,
    email,
    setEmail: typed(setEmailRaw),
    password,
    setPassword: typed(setPasswordRaw),
    name,
    setName,
    code,
    setCode: typed(setCodeRaw),
    captcha,
    answer,
    setAnswer,
    refreshCaptcha: loadCaptcha,
    busy,
    sending,
    error,
    notice,
    left,
    emailRef,
    sendCode,
    submit,
  };
}

export type LoginForm = ReturnType<typeof useLoginForm>;
