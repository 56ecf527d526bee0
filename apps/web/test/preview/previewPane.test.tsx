// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The preview pane's head: "下载" is there whatever the user's rights; the download path tells a
// refusal.

import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PERM } from '@harbex/shared';
import { PreviewPane } from '../../src/pc/panels/preview';
import { fileNode } from '../support/frame';
import { fakeService } from '../support/service';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('PreviewPane head', () => {
  it.each([
    ['view only', PERM.VIEW],
    ['view and download', PERM.VIEW | PERM.DOWNLOAD],
  ])('offers 下载 with %s and hands the node to the download path', (_what, perm) => {
    fakeService({});
    const onDownload = vi.fn();
    const node = fileNode('5', '数据.bin', { perm });
    render(<PreviewPane node={node} onClose={() => undefined} onDownload={onDownload} />);
    fireEvent.click(screen.getByRole('button', { name: '下载' }));
    expect(onDownload).toHaveBeenCalledWith(node);
  });
});
