// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { PreviewScreen } from '../../../src/mobile/pages/preview/PreviewScreen';
import { OfficeEditScreen, HEARTBEAT_MS } from '../../../src/mobile/pages/preview/OfficeEditScreen';
import { EDITOR_VIEWPORT } from '../../../src/mobile/pages/preview/viewport';
import { fileNode } from '../../support/frame';
import { installDocsApi, removeDocsApi, type FakeEditor } from '../../support/docsApi';
import { renderMobile } from '../../support/mobile';
import { fail, ok, type Answer, type Route } from '../../support/service';

const SIGNED = 'http://cloud.invalid/harbex/api/v1/storage/abc/7/file?sig=s1';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.head.querySelectorAll('meta[name="viewport"]').forEach((el) => el.remove());
  removeDocsApi();
});

/** Storage answers raw bytes (a failing status when a number), not an envelope: its address is
 *  served beside the scripted service. */
function serveBytes(bytes: Uint8Array | number) {
  const service = globalThis.fetch;
  const reads: string[] = [];
  vi.stubGlobal('fetch', async (input: string | URL, init?: RequestInit) => {
    const url = String(input);
    if (!url.includes('/storage/')) return service(input, init);
    reads.push(url);
    return typeof bytes === 'number' ? new Response('', { status: bytes }) : new Response(bytes as BodyInit);
  });
  return reads;
}

function open(node: Node, bytes: Uint8Array | number = new Uint8Array(), routes: Record<string, Route | Answer> = {}, onBack = vi.fn()) {
  const view = renderMobile(<PreviewScreen node={node} onBack={onBack} onEdit={vi.fn()} />, { routes: { 'GET /preview/url/7': ok({ url: SIGNED }), ...routes } });
  const reads = serveBytes(bytes);
  return { ...view, reads, onBack };
}

const GB18030_HELLO = new Uint8Array([0xc4, 0xe3, 0xba, 0xc3, 0xa3, 0xac, 0xca, 0xc0, 0xbd, 0xe7]); // 你好，世界
const utf8 = (text: string) => new TextEncoder().encode(text);

describe('the text preview', () => {
  it.each([
    ['a GB18030 text reads as Chinese', GB18030_HELLO, '你好，世界'],
    ['a UTF-8 text loses its byte-order mark', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('第一行')]), '第一行'],
  ])('%s', async (_, bytes, text) => {
    const { reads } = open(fileNode('7', 'a.txt'), bytes);
    const pre = await waitFor(() => {
      const el = document.querySelector('pre.m-pv-text');
      expect(el).not.toBeNull();
      return el!;
    });
    expect(pre.textContent).toBe(text);
    // Read from the page's own origin, never the service's public one.
    expect(reads[0]).toBe(`${location.origin}/harbex/api/v1/storage/abc/7/file?sig=s1`);
  });

  it('a zero byte makes the file unpreviewable; an empty file shows an empty source', async () => {
    open(fileNode('7', 'a.txt'), new Uint8Array([0x61, 0x00, 0x62]));
    await screen.findByText('这个文件不能预览');
    cleanup();
    vi.unstubAllGlobals();
    open(fileNode('7', 'b.txt'), new Uint8Array());
    await waitFor(() => expect(document.querySelector('pre.m-pv-text')?.textContent).toBe(''));
  });

  it('a failing read shows "读取失败 {status}"', async () => {
    open(fileNode('7', 'a.txt'), 404);
    await screen.findByText('读取失败 404');
  });

  it('a 300,000-character text shows its first 200,000 without a notice', async () => {
    open(fileNode('7', 'long.txt', { size: 100 }), utf8('x'.repeat(300_000)));
    await waitFor(() => expect(document.querySelector('pre.m-pv-text')?.textContent).toHaveLength(200_000));
    expect(screen.queryByText(/文本过长/)).toBeNull();
  });

  it('an HTML file runs from its fetched text in a frame of its own origin, never at the service address', async () => {
    open(fileNode('7', 'page.html'), utf8('<p>hi</p><script>parent.x=1</script>'));
    const frame = await waitFor(() => {
      const el = document.querySelector<HTMLIFrameElement>('iframe.m-pv-frame');
      expect(el).not.toBeNull();
      return el!;
    });
    expect(frame.getAttribute('srcdoc')).toBe('<p>hi</p><script>parent.x=1</script>');
    expect(frame.hasAttribute('src')).toBe(false);
    expect(frame.getAttribute('sandbox')?.split(' ')).not.toContain('allow-same-origin');
    fireEvent.click(screen.getByRole('radio', { name: '源码' }));
    expect(document.querySelector('pre.m-pv-text')?.textContent).toContain('<script>');
  });

  it('Markdown renders in preview mode and shows its source on the switch', async () => {
    open(fileNode('7', 'a.md'), utf8('# 标题'));
    expect((await screen.findByRole('heading', { name: '标题' })).tagName).toBe('H1');
    expect(screen.getByRole('radiogroup', { name: '显示方式' })).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: '源码' }));
    expect(document.querySelector('pre.m-pv-text')?.textContent).toBe('# 标题');
  });
});

describe('media and files that cannot be previewed', () => {
  it('an image loads from the page-origin address', async () => {
    open(fileNode('7', 'p.png'));
    const img = await screen.findByRole('img', { name: 'p.png' });
    expect(img.getAttribute('src')).toBe(`${location.origin}/harbex/api/v1/storage/abc/7/file?sig=s1`);
  });

  it.each([
    [31, '浏览器下载', true],
    [1, '当前没有下载权限', false],
  ])('a non-previewable file with perm %i offers %s', async (perm, text, offers) => {
    const { service } = open(fileNode('8', 'a.zip', { perm, size: 2048 }));
    expect(screen.getByText('无法在线预览')).toBeTruthy();
    expect(screen.getByText('这个文件类型不支持在线打开，2 KB。可以下载后用其他应用查看。')).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    const sheet = screen.getByRole('dialog', { name: 'a.zip' });
    expect(!!within(sheet).queryByText('浏览器下载')).toBe(offers);
    expect(within(sheet).queryByText('下载')).toBeNull();
    expect(service.paths()).not.toContain('GET /preview/url/8');
  });
});

describe('the action sheet', () => {
  it('opens an HTML file outside at its HTML preview address', async () => {
    const opened = vi.fn(() => null);
    vi.stubGlobal('open', opened);
    open(fileNode('7', 'page.html'), utf8('<p>x</p>'));
    await waitFor(() => expect(document.querySelector('iframe.m-pv-frame')).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    fireEvent.click(screen.getByText('浏览器打开'));
    await waitFor(() => expect(opened).toHaveBeenCalled());
    expect(opened.mock.calls[0]).toEqual([`${SIGNED}&html=1`, '_blank', 'noopener,noreferrer']);
  });

  it('star flips at once and comes back when the service refuses', async () => {
    const { api } = open(fileNode('7', 'p.png'), undefined, { 'POST /nodes/7/star': fail(403, 10003, '没有权限') });
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    fireEvent.click(screen.getByText('收藏'));
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    expect(screen.getByText('取消收藏')).toBeTruthy();
    await waitFor(() => expect(api.toast).toHaveBeenCalledWith('没有权限', 'err'));
    expect(screen.getByText('收藏')).toBeTruthy();
    expect(api.bumpLists).not.toHaveBeenCalled();
  });

  it('rename merges the reply into the page; trash confirms, reloads and closes', async () => {
    const { api, onBack, service } = open(fileNode('7', 'p.png'), undefined, {
      'POST /nodes/7/rename': ok(fileNode('7', '新名字.png')),
      'DELETE /nodes/7': ok(null),
    });
    (api.prompt as ReturnType<typeof vi.fn>).mockResolvedValueOnce(' 新名字.png ');
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    fireEvent.click(screen.getByText('重命名'));
    await screen.findByRole('button', { name: '返回 新名字.png' });
    expect(api.prompt).toHaveBeenCalledWith('重命名', 'p.png', undefined, '保存');
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    fireEvent.click(screen.getByText('删除'));
    await waitFor(() => expect(onBack).toHaveBeenCalled());
    expect(api.confirm).toHaveBeenCalledWith('移入回收站', '这一项及其子内容会一并移入回收站。', '移入回收站', true);
    expect(service.paths()).toContain('DELETE /nodes/7');
    expect(api.toast).toHaveBeenCalledWith('已移入回收站');
    expect(api.refreshFiles).toHaveBeenCalled();
    expect(api.bumpLists).toHaveBeenCalled();
  });

  it('lists only what the node allows, in order', async () => {
    open(fileNode('7', 'p.png', { perm: 1 }));
    await screen.findByRole('img', { name: 'p.png' });
    fireEvent.click(screen.getByRole('button', { name: '更多' }));
    const labels = within(screen.getByRole('dialog', { name: 'p.png' }))
      .getAllByRole('button')
      .map((b) => b.querySelector('.m-action-label')?.textContent ?? b.textContent);
    expect(labels).toEqual(['浏览器打开', '收藏', '历史版本', '打开所在目录', '标签', '取消']);
  });
});

// ---- Office ----

let editors: FakeEditor[] = [];
beforeEach(() => {
  editors = [];
});
const scriptLoaded = () => {
  editors = installDocsApi();
};
const session = ok({ document_server: 'http://service.invalid/ds', config: { document: { key: 'k' } }, token: 'ds.t' });
const doc = fileNode('5', '报告.docx');

describe('the Office viewer', () => {
  it.each([
    ['preview not available (11101)', fail(501, 11101, '当前环境未开启预览转码'), '在线预览暂不可用'],
    ['a refusal with its message', fail(403, 10003, '没有权限预览'), '没有权限预览'],
  ])('%s', async (_, answer, text) => {
    scriptLoaded();
    open(doc, undefined, { 'GET /preview/office/5': answer });
    await screen.findByText(text);
  });

  it('builds the viewer with the session and shows the editor error', async () => {
    scriptLoaded();
    open(doc, undefined, { 'GET /preview/office/5': session });
    await vi.waitFor(() => expect(editors).toHaveLength(1));
    expect(editors[0]!.id).toMatch(/^mo/);
    expect(editors[0]!.config).toMatchObject({ document: { key: 'k' }, token: 'ds.t' });
    act(() => editors[0]!.config.events.onError!({ data: { errorDescription: '格式 损坏' } }));
    await screen.findByText('文档无法打开：格式 损坏');
    expect(editors[0]!.destroyEditor).toHaveBeenCalled();
  });
});

describe('the Office editor', () => {
  function editRoutes(saves: string[]): Record<string, Route | Answer> {
    return {
      'GET /office/edit/5': session,
      'POST /office/edit/5/save': () => {
        saves.push('save');
        return ok({ saved: true });
      },
      'POST /preview/office/5/heartbeat': ok({ ok: true }),
    };
  }

  it('sets the editor viewport while open, pinch zoom still allowed; leaving by the stack saves once and puts the viewport back', async () => {
    scriptLoaded();
    const meta = document.createElement('meta');
    meta.name = 'viewport';
    meta.content = 'width=device-width, initial-scale=1';
    document.head.appendChild(meta);
    const saves: string[] = [];
    const { unmount, service } = renderMobile(<OfficeEditScreen node={doc} onBack={vi.fn()} />, { routes: editRoutes(saves) });
    expect(screen.getByText('正在打开在线编辑')).toBeTruthy();
    expect(meta.content).toBe(EDITOR_VIEWPORT);
    expect(meta.content).not.toMatch(/maximum-scale|user-scalable/);
    await vi.waitFor(() => expect(editors).toHaveLength(1));
    expect(editors[0]!.id).toMatch(/^me/);
    unmount();
    expect(meta.content).toBe('width=device-width, initial-scale=1');
    await vi.waitFor(() => expect(editors[0]!.destroyEditor).toHaveBeenCalled());
    expect(saves).toHaveLength(1);
    expect(service.paths().filter((p) => p.endsWith('/lock/heartbeat'))).toEqual([]);
  });

  it('with edits the back arrow, the editor’s own close and the unmount still save once', async () => {
    scriptLoaded();
    const saves: string[] = [];
    const onBack = vi.fn();
    const { unmount } = renderMobile(<OfficeEditScreen node={doc} onBack={onBack} />, { routes: editRoutes(saves) });
    await vi.waitFor(() => expect(editors).toHaveLength(1));
    act(() => editors[0]!.config.events.onDocumentStateChange!({ data: true }));
    fireEvent.click(screen.getByRole('button', { name: '返回 报告.docx' }));
    expect(screen.getByText('正在保存')).toBeTruthy();
    act(() => editors[0]!.config.events.onRequestClose!());
    await waitFor(() => expect(onBack).toHaveBeenCalledTimes(1));
    unmount();
    await vi.waitFor(() => expect(editors[0]!.destroyEditor).toHaveBeenCalled());
    expect(saves).toHaveLength(1);
  });

  it('beats once every 60 s after the session, and a failed session shows its message', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    scriptLoaded();
    const { service } = renderMobile(<OfficeEditScreen node={doc} onBack={vi.fn()} />, { routes: editRoutes([]) });
    await vi.waitFor(() => expect(editors).toHaveLength(1));
    const beats = () => service.paths().filter((p) => p === 'POST /preview/office/5/heartbeat').length;
    expect(beats()).toBe(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    });
    expect(beats()).toBe(1);
    cleanup();
    vi.unstubAllGlobals();
    renderMobile(<OfficeEditScreen node={fileNode('6', '表.xlsx', { space_id: '3' })} onBack={vi.fn()} />, {
      routes: { 'GET /office/edit/6': fail(403, 10003, '文件正被王强独占编辑') },
    });
    await screen.findByText('文件正被王强独占编辑');
    expect(screen.queryByText('正在打开协同编辑')).toBeNull();
  });
});
