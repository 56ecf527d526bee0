// The frame's shared confirm and prompt (one of each at a time, each a promise) and its toast
// (one at a time, a new one replaces the old). A back step answers an open dialog as its cancel.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ToastKind } from './types';

export const TOAST_MS = 2400;

export interface PendingConfirm {
  id: number;
  title: string;
  body: string;
  okLabel: string;
  danger: boolean;
  resolve: (ok: boolean) => void;
}

export interface PendingPrompt {
  id: number;
  title: string;
  value: string;
  placeholder: string;
  okLabel: string;
  resolve: (text: string | null) => void;
}

export interface ToastLine {
  id: number;
  text: string;
  kind: ToastKind;
}

export interface FrameDialogs {
  confirmOpen: PendingConfirm | null;
  promptOpen: PendingPrompt | null;
  toastLine: ToastLine | null;
  confirm: (title: string, body: string, okLabel?: string, danger?: boolean) => Promise<boolean>;
  prompt: (title: string, value?: string, placeholder?: string, okLabel?: string) => Promise<string | null>;
  toast: (text: string, kind?: ToastKind) => void;
  answerConfirm: (ok: boolean) => void;
  answerPrompt: (text: string | null) => void;
  /** Cancels the open confirm, else the open prompt; false when neither is open. */
  cancelOpen: () => boolean;
}

export function useDialogs(): FrameDialogs {
  const [confirmOpen, setConfirm] = useState<PendingConfirm | null>(null);
  const [promptOpen, setPrompt] = useState<PendingPrompt | null>(null);
  const [toastLine, setToast] = useState<ToastLine | null>(null);
  const held = useRef<{ confirm: PendingConfirm | null; prompt: PendingPrompt | null }>({ confirm: null, prompt: null });
  const seq = useRef(0);

  const confirm = useCallback((title: string, body: string, okLabel = '确定', danger = false) => {
    // A second question answers the first as cancelled: one dialog at a time.
    held.current.confirm?.resolve(false);
    return new Promise<boolean>((resolve) => {
      const pending = { id: ++seq.current, title, body, okLabel, danger, resolve };
      held.current.confirm = pending;
      setConfirm(pending);
    });
  }, []);

  const prompt = useCallback((title: string, value = '', placeholder = '', okLabel = '确定') => {
    held.current.prompt?.resolve(null);
    return new Promise<string | null>((resolve) => {
      const pending = { id: ++seq.current, title, value, placeholder, okLabel, resolve };
      held.current.prompt = pending;
      setPrompt(pending);
    });
  }, []);

  const answerConfirm = useCallback((ok: boolean) => {
    const pending = held.current.confirm;
    if (!pending) return;
    held.current.confirm = null;
    setConfirm(null);
    pending.resolve(ok);
  }, []);

  const answerPrompt = useCallback((text: string | null) => {
    const pending = held.current.prompt;
    if (!pending) return;
    held.current.prompt = null;
    setPrompt(null);
    pending.resolve(text);
  }, []);

  const cancelOpen = useCallback(() => {
    if (held.current.confirm) {
      answerConfirm(false);
      return true;
    }
    if (held.current.prompt) {
      answerPrompt(null);
      return true;
    }
    return false;
  }, [answerConfirm, answerPrompt]);

  const toast = useCallback((text: string, kind: ToastKind = 'ok') => {
    setToast({ id: ++seq.current, text, kind });
  }, []);

  useEffect(() => {
    if (!toastLine) return undefined;
    const t = setTimeout(() => setToast((now) => (now?.id === toastLine.id ? null : now)), TOAST_MS);
    return () => clearTimeout(t);
  }, [toastLine]);

  // Questions still open when the frame ends are answered as cancelled, so no caller waits forever.
  useEffect(() => {
    const h = held.current;
    return () => {
      h.confirm?.resolve(false);
      h.prompt?.resolve(null);
    };
  }, []);

  return useMemo(
    () => ({ confirmOpen, promptOpen, toastLine, confirm, prompt, toast, answerConfirm, answerPrompt, cancelOpen }),
    [confirmOpen, promptOpen, toastLine, confirm, prompt, toast, answerConfirm, answerPrompt, cancelOpen],
  );
}
