import { afterEach, describe, expect, it } from 'vitest';
import { getNativeDownloads, removeNativeDownload } from '../../src/transfers/nativeDownloads';
import { applyShellDownload, readShellDownload, type ShellDownloadReport } from '../../src/transfers/shellDownloads';

afterEach(() => {
  for (const row of getNativeDownloads()) removeNativeDownload(row.id);
});

let shellId = 100;
const report = (change: Partial<ShellDownloadReport>): ShellDownloadReport => ({
  id: shellId,
  name: '报告.pdf',
  state: 'in_progress',
  received: 0,
  total: -1,
  ...change,
});

describe('downloads the desktop shell saves', () => {
  it('reads only the reports the shell sends', () => {
    const good = { id: 1, name: 'a.txt', state: 'failed', received: 3, total: -7, message: '下载没有完成：x' };
    expect(readShellDownload(good)).toEqual({ ...good, total: -1 });
    for (const bad of [
      null,
      'a',
      { ...good, id: '1' },
      { ...good, name: '' },
      { ...good, state: 'paused' },
      { ...good, received: -1 },
      { ...good, total: Number.NaN },
      { ...good, received: undefined },
    ])
      expect(readShellDownload(bad)).toBeNull();
    expect(readShellDownload({ ...good, message: '' })?.message).toBeUndefined();
  });

  it('shows progress in one row, then its end with a word to the user', () => {
    shellId += 1;
    expect(applyShellDownload(report({}))).toBeNull();
    expect(applyShellDownload(report({ received: 500, total: 1000 }))).toBeNull();
    expect(getNativeDownloads()).toHaveLength(1);
    expect(getNativeDownloads()[0]).toMatchObject({ name: '报告.pdf', status: 'in_progress', receivedBytes: 500, totalBytes: 1000 });
    expect(applyShellDownload(report({ state: 'done', received: 1000, total: 1000 }))).toEqual({ text: '已下载：报告.pdf', kind: 'ok' });
    expect(getNativeDownloads()[0]).toMatchObject({ status: 'done', receivedBytes: 1000 });
    // A late or repeated report of a finished download says nothing more.
    expect(applyShellDownload(report({ state: 'failed', message: 'x' }))).toBeNull();
    expect(getNativeDownloads()[0].status).toBe('done');
  });

  it('turns a failure, also one without progress before it, into a failed row and an error', () => {
    shellId += 1;
    applyShellDownload(report({ received: 10 }));
    expect(applyShellDownload(report({ state: 'failed', received: 10, message: '下载没有完成：连接中断' }))).toEqual({
      text: '下载没有完成：连接中断',
      kind: 'err',
    });
    shellId += 1;
    expect(applyShellDownload(report({ name: 'b.bin', state: 'failed' }))).toEqual({ text: '下载失败', kind: 'err' });
    expect(getNativeDownloads().map((r) => [r.name, r.status, r.error])).toEqual([
      ['b.bin', 'failed', '下载失败'],
      ['报告.pdf', 'failed', '下载没有完成：连接中断'],
    ]);
  });
});
