// Six one-digit boxes over a code of at most six digits.
import { useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';

export const OTP_LENGTH = 6;

export interface OtpInputProps {
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  autoFocus?: boolean;
}

const digitsOf = (text: string) => text.replace(/\D/g, '');

export function OtpInput({ value, onChange: report, disabled, autoFocus }: OtpInputProps) {
  const code = digitsOf(value).slice(0, OTP_LENGTH);
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  // The focus moves before the new value is drawn; the guard below must judge by the new one.
  const latest = useRef(code);
  const pressed = useRef(false);
  useLayoutEffect(() => {
    latest.current = code;
  }, [code]);
  const onChange = (next: string) => {
    latest.current = next;
    report(next);
  };
  const focusBox = (i: number) => {
    const el = boxes.current[Math.max(0, Math.min(OTP_LENGTH - 1, i))];
    el?.focus();
    el?.select();
  };

  /** Replaces box i and everything after it with the given digits. */
  const fillFrom = (i: number, digits: string) => {
    const next = (code.slice(0, i) + digits).slice(0, OTP_LENGTH);
    onChange(next);
    focusBox(Math.min(i + digits.length, OTP_LENGTH - 1));
  };

  const typed = (i: number, text: string) => {
    const digits = digitsOf(text);
    if (text === '') {
      // Clearing a box closes the gap.
      onChange(code.slice(0, i) + code.slice(i + 1));
      return;
    }
    if (digits.length === 0) return;
    if (digits.length === 1) {
      const next = (code.slice(0, i) + digits + code.slice(i + 1)).slice(0, OTP_LENGTH);
      onChange(next);
      // A digit typed in a box past the end joins the code's end: the focus follows it there.
      focusBox(Math.min(i, next.length - 1) + 1);
      return;
    }
    // The box held a digit and got one more typed beside it: keep the new one.
    const old = code[i];
    if (digits.length === 2 && old !== undefined && (digits[0] === old || digits[1] === old)) {
      const fresh = digits[0] === old ? digits[1] : digits[0];
      onChange(code.slice(0, i) + fresh + code.slice(i + 1));
      focusBox(i + 1);
      return;
    }
    fillFrom(i, digits);
  };

  const key = (i: number) => (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Backspace' && !code[i] && i > 0) {
      e.preventDefault();
      onChange(code.slice(0, i - 1) + code.slice(i));
      focusBox(i - 1);
    } else if (e.key === 'ArrowLeft') {
      e.preventDefault();
      focusBox(i - 1);
    } else if (e.key === 'ArrowRight') {
      e.preventDefault();
      focusBox(i + 1);
    }
  };

  const paste = (i: number) => (e: ClipboardEvent<HTMLInputElement>) => {
    const digits = digitsOf(e.clipboardData.getData('text'));
    if (digits.length === 0) return;
    e.preventDefault();
    fillFrom(i, digits);
  };

  return (
    <div className="otp" role="group" aria-label="验证码">
      {Array.from({ length: OTP_LENGTH }, (_, i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          className="otp-box"
          aria-label={`验证码第 ${i + 1} 位`}
          inputMode="numeric"
          autoComplete={i === 0 ? 'one-time-code' : 'off'}
          maxLength={i === 0 ? OTP_LENGTH : 1}
          value={code[i] ?? ''}
          disabled={disabled}
          autoFocus={autoFocus && i === Math.min(code.length, OTP_LENGTH - 1)}
          // A code has no holes: a press on a box past the end lands on the first empty one. Tab
          // walks every box and on out of the group (sending it back would trap the keyboard).
          onPointerDown={() => {
            pressed.current = true;
          }}
          onFocus={(e) => {
            const byPress = pressed.current;
            pressed.current = false;
            if (byPress && i > latest.current.length) focusBox(latest.current.length);
            else e.currentTarget.select();
          }}
          onChange={(e) => typed(i, e.target.value)}
          onKeyDown={key(i)}
          onPaste={paste(i)}
        />
      ))}
    </div>
  );
}
