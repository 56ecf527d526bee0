// The installer's progress as the page reads and labels it.

import { describe, expect, it } from 'vitest';
import { readUpdateProgress, shellFaultText, updateLaterKey, updateNoticeText, updateProgressLabel } from '../../src/update';

const MIB = 1048576;

describe('progress events', () => {
  it.each([
    [{ phase: 'download', received: 5 }, true],
    [{ phase: 'verify', received: 0, total: null }, true],
    [{ phase: 'download' }, false],
    [{ phase: 'download', received: '5' }, false],
    [{ phase: 'unpack', received: 5 }, false],
    [null, false],
    ['download', false],
  ])('%j is valid: %s', (detail, valid) => {
    expect(readUpdateProgress(detail) !== null).toBe(valid);
  });
});

describe('install button label', () => {
  it.each([
    [null, false, '下载并安装'],
    [{ phase: 'error', received: 9 }, false, '下载并安装'],
    [{ phase: 'error', received: 9 }, true, '更新没有完成'],
    [{ phase: 'verify', received: 9, total: 9 }, true, '正在校验'],
    [{ phase: 'open', received: 0 }, true, '正在打开'],
    [{ phase: 'download', received: 333, total: 1000 }, true, '正在下载 33%'],
    [{ phase: 'download', received: 2000, total: 1000 }, true, '正在下载 100%'],
    [{ phase: 'download', received: MIB, total: 0 }, true, '正在下载 1 MB'],
    [{ phase: 'download', received: MIB, total: null }, true, '正在下载 1 MB'],
    [{ phase: 'download', received: 0 }, true, '正在下载'],
    [null, true, '正在下载'],
  ] as const)('%j busy=%s -> %s', (progress, busy, text) => {
    expect(updateProgressLabel(progress as never, busy)).toBe(text);
  });
});

describe('corner notice text', () => {
  it.each([
    [{ phase: 'open', received: 0, message: '  安装程序已打开，请按提示安装  ' }, '安装程序已打开，请按提示安装'],
    [{ phase: 'download', received: 10, total: 100, message: '' }, '正在下载更新'],
    [{ phase: 'verify', received: 0, message: ' ' }, '正在校验安装包'],
    [{ phase: 'error', received: 0 }, '更新没有完成'],
    [{ phase: 'open', received: 0 }, '安装程序已打开'],
    [{ phase: 'download', received: MIB, total: 0 }, '正在下载 1 MB'],
    [{ phase: 'download', received: 0 }, '正在下载更新'],
  ])('%j -> %s', (progress, text) => {
    expect(updateNoticeText(progress)).toBe(text);
  });
});

describe('later memory and fault texts', () => {
  it.each([
    [{ version: '2.0.0' }, 'harbex-update-later:2.0.0:0'],
    [{ version: '2.0.0', build: 0 }, 'harbex-update-later:2.0.0:0'],
    [{ version: '2.0.0', build: 3 }, 'harbex-update-later:2.0.0:3'],
  ])('%j -> %s', (offer, key) => {
    expect(updateLaterKey(offer)).toBe(key);
  });

  it.each([
    ['安装包校验失败', '安装包校验失败'],
    ['  ', '安装包没有打开'],
    [new Error('下载中断'), '下载中断'],
    [new Error(''), '安装包没有打开'],
    [undefined, '安装包没有打开'],
  ])('%j -> %s', (failure, text) => {
    expect(shellFaultText(failure, '安装包没有打开')).toBe(text);
  });
});
