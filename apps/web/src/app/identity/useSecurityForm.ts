// The state of the dialog that binds an address, verifies it or changes the password with an
// e-mail code, for both interfaces: the typed address, the code, the two passwords, the resend
// countdown, and the merge preview a binding may bring back. Each interface shows the problems
// where it shows them (under the form, or as a toast).

import { useCallback, useEffect, useState } from 'react';
import { identityApi, mergePreviewFrom, messageOf, needsCaptcha, pageEnv, type MergePreview } from '@harbex/core';
import {
  CODE_RESEND_SECONDS,
  looksEmail,
  PASSWORD_MISMATCH,
  PASSWORD_RELOAD_MS,
  passwordRulesHold,
  PWD_RULE_TEXT,
  SECURITY_KINDS,
  type SecurityKind,
} from './identityRules';

const TICK_MS = 1000;

/** Where a problem belongs: the form, or the merge preview's dialog. */
export type ProblemPlace = 'form' | 'merge';

export interface SecurityFormOptions {
  kind: SecurityKind;
  /** The account's own address (verification and password change send the code there). */
  bound: string;
  /** Reads the signed-in user again after a binding or verification. */
  refresh: () => Promise<void>;
  /** The step is done; for a password change the page reloads a moment later. */
  onFinished: (kind: SecurityKind) => void;
  onProblem: (text: string, tone: 'warn' | 'err', place: ProblemPlace) => void;
  /** A code went out. */
  onSent?: () => void;
}

export function useSecurityForm({ kind, bound, refresh, onFinished, onProblem, onSent }: SecurityFormOptions) {
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [sent, setSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [left, setLeft] = useState(0);
  const [merge, setMerge] = useState<MergePreview | null>(null);
  const [mergeOpen, setMergeOpen] = useState(false);

  // One steady tick for the whole countdown, whatever the renders in between.
  const counting = left > 0;
  useEffect(() => {
    if (!counting) return undefined;
    const timer = setInterval(() => setLeft((n) => Math.max(0, n - 1)), TICK_MS);
    return () => clearInterval(timer);
  }, [counting]);

  const target = kind === 'bind' ? email.trim() : bound.trim();
  const withPassword = kind !== 'verify';
  const rulesOk = passwordRulesHold(password);
  const matches = confirm === password;
  const canFinish = code.length === 6 && (!withPassword || (rulesOk && password !== '' && matches));
  const canSend = !busy && left <= 0 && (kind !== 'bind' || looksEmail(target));

  const send = useCallback(async () => {
    if (kind === 'bind' && !looksEmail(target)) {
      onProblem('请输入有效邮箱', 'warn', 'form');
      return;
    }
    setBusy(true);
    try {
      await identityApi.sendCode({ email: target, purpose: SECURITY_KINDS[kind].purpose });
      setSent(true);
      setCode('');
      setLeft(CODE_RESEND_SECONDS);
      onSent?.();
    } catch (error) {
      // Neither interface offers the picture challenge here.
      onProblem(needsCaptcha(error) ? '发送过于频繁，请稍后再试' : messageOf(error) || '发送失败', 'err', 'form');
    } finally {
      setBusy(false);
    }
  }, [kind, target, onProblem, onSent]);

  const finish = useCallback(async () => {
    await refresh();
    onFinished(kind);
  }, [refresh, onFinished, kind]);

  const submit = useCallback(async () => {
    if (!canFinish) {
      if (withPassword && password !== '' && !rulesOk) onProblem(PWD_RULE_TEXT, 'warn', 'form');
      else if (withPassword && confirm !== '' && !matches) onProblem(PASSWORD_MISMATCH, 'warn', 'form');
      return;
    }
    setBusy(true);
    try {
      if (kind === 'password') {
        await identityApi.changePassword({ code, password });
        onFinished(kind);
        // The session is over; the reload shows the login. Busy stays on until then.
        setTimeout(() => pageEnv.reload(), PASSWORD_RELOAD_MS);
        return;
      }
      if (kind === 'bind') await identityApi.bind({ email: target, code, password });
      else await identityApi.verify(code);
      await finish();
    } catch (error) {
      const preview = kind === 'bind' ? mergePreviewFrom(error) : null;
      if (preview) {
        setMerge(preview);
        setMergeOpen(true);
      } else {
        onProblem(messageOf(error) || '操作失败', 'err', 'form');
      }
    }
    setBusy(false);
  }, [canFinish, withPassword, password, rulesOk, confirm, matches, kind, code, target, finish, onFinished, onProblem]);

  const confirmMerge = useCallback(async () => {
    setBusy(true);
    try {
      await identityApi.bind({ email: target, code, password, confirm: true });
      setMerge(null);
      setMergeOpen(false);
      await finish();
    } catch (error) {
      onProblem(messageOf(error) || '并入失败', 'err', 'merge');
    } finally {
      setBusy(false);
    }
  }, [target, code, password, finish, onProblem]);

  /** Back to the address step; the countdown keeps running. */
  const changeAddress = useCallback(() => {
    setSent(false);
    setCode('');
    setMerge(null);
    setMergeOpen(false);
  }, []);

  /** The form's main action: send the code, reopen the merge preview, or finish. */
  const main = useCallback(() => {
    if (busy) return;
    if (!sent) {
      if (left <= 0) void send();
    } else if (merge) setMergeOpen(true);
    else void submit();
  }, [busy, sent, left, send, merge, submit]);

  return {
    kind,
    bound: bound.trim(),
    target,
    email,
    setEmail,
    code,
    setCode,
    password,
    setPassword,
    confirm,
    setConfirm,
    sent,
    busy,
    left,
    merge,
    mergeOpen,
    setMergeOpen,
    withPassword,
    canSend,
    canFinish,
    send,
    main,
    submit,
    confirmMerge,
    changeAddress,
  };
}

export type SecurityForm = ReturnType<typeof useSecurityForm>;
