// The password rules shown while a password is typed.

export interface PasswordCheck {
  key: 'length' | 'letter' | 'digit';
  label: string;
  pass: boolean;
}

export function passwordChecks(password: string): PasswordCheck[] {
  return [
    { key: 'length', label: '至少 8 位', pass: [...password].length >= 8 },
    { key: 'letter', label: '包含字母', pass: /[A-Za-z]/.test(password) },
    { key: 'digit', label: '包含数字', pass: /[0-9]/.test(password) },
  ];
}
