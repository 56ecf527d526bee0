import { afterEach, describe, expect, it } from 'vitest';
import {
  beginNativeDownload,
  clearFinishedNativeDownloads,
  failNativeDownload,
  finishNativeDownload,
  getNativeDownloads,
  noteNativeProgress,
  removeNativeDownload,
  subscribeNativeDownloads,
} from '../../src/transfers/nativeDownloads';

afterEach(() => {
  for (const row of getNativeDownloads()) removeNativeDownload(row.id);
});

describe('native downloads', () => {
  it('lists new downloads first and publishes each change to every subscriber', () => {
    const seen: number[] = [];
    const stop = subscribeNativeDownloads((list) => seen.push(list.length));
    const a = beginNativeDownload('a.zip', 1000);
    const b = beginNativeDownload('b.zip', 1000);
    expect(a).toMatch(/^dl-1000-\d+$/);
    expect(getNativeDownloads().map((d) => d.id)).toEqual([b, a]);
    expect(getNativeDownloads()[0]).toEqual({ id: b, name: 'b.zip', status: 'in_progress', receivedBytes: 0, totalBytes: -1 });
    stop();
    beginNativeDownload('c.zip');
    expect(seen).toEqual([1, 2]);
  });

  it('samples the speed, finishes at the known total, and ignores finished or unknown rows', () => {
    const id = beginNativeDownload('big.iso');
    noteNativeProgress(id, 0, 4000, 0);
    noteNativeProgress(id, 2000, 4000, 1000);
    expect(getNativeDownloads()[0]).toMatchObject({ receivedBytes: 2000, totalBytes: 4000, speedBps: 2000 });
    finishNativeDownload(id);
    expect(getNativeDownloads()[0]).toMatchObject({ status: 'done', receivedBytes: 4000 });
    const before = getNativeDownloads();
    noteNativeProgress(id, 1, 1);
    noteNativeProgress('dl-0-0', 1, 1);
    expect(getNativeDownloads()).toBe(before);
  });

  it('publishes a report only when something a row shows changes', () => {
    const id = beginNativeDownload('same.bin');
    const published: number[] = [];
    const stop = subscribeNativeDownloads((list) => published.push(list[0].receivedBytes));
    noteNativeProgress(id, 100, 1000, 0); // counts change
    noteNativeProgress(id, 100, 1000, 100); // nothing does
    noteNativeProgress(id, 100, 1000, 900); // a stall re-anchors, the shown speed stays none
    noteNativeProgress(id, 100, 2000, 950); // the total changes
    noteNativeProgress(id, 900, 2000, 2000); // counts and speed change
    noteNativeProgress(id, 900, 2000, 2100); // nothing does
    stop();
    expect(published).toEqual([100, 100, 900]);
    expect(getNativeDownloads()[0]).toMatchObject({ receivedBytes: 900, totalBytes: 2000 });
  });

  it('keeps the received count when the size stays unknown, and clears only finished rows', () => {
    const unknown = beginNativeDownload('u.bin');
    noteNativeProgress(unknown, 700, -1, 0);
    finishNativeDownload(unknown);
    const failed = beginNativeDownload('f.bin');
    failNativeDownload(failed, '磁盘已满');
    const running = beginNativeDownload('r.bin');
    expect(getNativeDownloads().find((d) => d.id === unknown)).toMatchObject({ status: 'done', receivedBytes: 700 });
    expect(getNativeDownloads().find((d) => d.id === failed)).toMatchObject({ status: 'failed', error: '磁盘已满' });
    clearFinishedNativeDownloads();
    expect(getNativeDownloads().map((d) => d.id)).toEqual([running]);
  });
});
