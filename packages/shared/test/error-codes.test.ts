import { describe, expect, it } from 'vitest';
import {
  ERROR_BY_CODE,
  ERROR_MODULE,
  ERRORS,
  errorMessage,
  isCapabilityError,
  isRetryable,
  requiresSessionClear,
} from '../src/error-codes';

describe('error-code registry', () => {
  it('gives each code one entry whose module is its segment', () => {
    const entries = Object.values(ERRORS);
    expect(ERROR_BY_CODE.size).toBe(entries.length);
    const segments = new Set<number>(Object.values(ERROR_MODULE));
    for (const meta of entries) {
      if (meta.code === 0) {
        expect(meta.module).toBe(0);
        continue;
      }
      expect(meta.module).toBe(Math.floor(meta.code / 100));
      expect(segments.has(meta.module)).toBe(true);
      expect(meta.capability).toBe(meta.module === ERROR_MODULE.CAPABILITY);
      if (meta.capability) expect(meta.http).toBe(501);
    }
    expect(ERROR_BY_CODE.get(10510)).toMatchObject({ key: 'NAME_CONFLICT', http: 409, message: '名称冲突' });
    expect(ERRORS.MERGE_CONFIRM.code).toBe(11522);
  });

  it.each([
    [10510, undefined, '名称冲突'],
    [99999, undefined, '请求失败，请稍后重试'],
    [99999, '自定义', '自定义'],
    [0, undefined, '成功'],
  ])('errorMessage(%i, %s) = %s', (code, fallback, text) => {
    expect(errorMessage(code, fallback)).toBe(text);
  });

  it.each([
    [11100, true],
    [11199, true],
    [11150, true],
    [11099, false],
    [11200, false],
  ])('isCapabilityError(%i) = %s', (code, expected) => {
    expect(isCapabilityError(code)).toBe(expected);
  });

  it('ends a session only for the listed codes; a missing permission does not', () => {
    const clearing = [10001, 10003, 10004, 11302, 11303, 11506, 11507];
    for (const code of ERROR_BY_CODE.keys()) expect(requiresSessionClear(code)).toBe(clearing.includes(code));
    expect(requiresSessionClear(10002)).toBe(false);
    expect([10900, 10700].every(isRetryable)).toBe(true);
    expect(isRetryable(10701)).toBe(false);
  });
});
