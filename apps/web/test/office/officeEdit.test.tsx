// @vitest-environment jsdom
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { OfficeEditView } from '../../src/pc/office';
import { HEARTBEAT_MS } from '../../src/pc/office/OfficeEditView';
import { installDocsApi, removeDocsApi, type FakeEditor } from '../support/docsApi';
import { fail, fakeService, ok, type Answer, type Route } from '../support/service';

const doc = (id: string, patch: Partial<Node> = {}): Node => ({ id, name: `报告${id}.docx`, node_type: 2, perm: 31, size: 1, mtime: '2024-01-01T00:00:00Z', ...patch }) as Node;
let editors: FakeEditor[] = [];
const scriptLoaded = () => {
  editors = installDocsApi();
};

function deferred() {
  let resolve!: (a: Answer) => void;
  const promise = new Promise<Answer>((r) => (resolve = r));
  return { promise, resolve };
}

const session = ok({ document_server: 'http://service.invalid/ds', config: { document: { key: 'k' } }, token: 'ds.t' });
function service(extra: Record<string, Route | Answer> = {}) {
  const routes: Record<string, Route | Answer> = {};
  for (const id of ['1', '2']) {
    routes[`GET /office/edit/${id}`] = session;
    routes[`POST /office/edit/${id}/save`] = ok({ saved: true });
    routes[`POST /preview/office/${id}/heartbeat`] = ok({ ok: true });
    routes[`POST /nodes/${id}/lock/heartbeat`] = ok(null);
  }
  return fakeService({ ...routes, ...extra });
}

beforeEach(() => {
  editors = [];
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeDocsApi();
});

const opened = (count = 1) => vi.waitFor(() => expect(editors).toHaveLength(count));
// The editor tells of a typed change.
const edit = (index = 0) => act(() => editors[index]!.config.events.onDocumentStateChange!({ data: true }));

describe('OfficeEditView', () => {
  it('opens the editor over the window with the session configuration, its token and events', async () => {
    scriptLoaded();
    service();
    render(<OfficeEditView node={doc('1')} onClose={vi.fn()} />);
    const dialog = screen.getByRole('dialog', { name: '在线编辑 报告1.docx' });
    expect(within(dialog).getByText('正在打开在线编辑…')).toBeTruthy();
    expect(within(dialog).getByText('只有你在编辑，关闭时保存')).toBeTruthy();
    await opened();
    expect(editors[0]!.id).toMatch(/^oe[^:]+$/);
    expect(editors[0]!.config).toMatchObject({ document: { key: 'k' }, token: 'ds.t' });
    expect(Object.keys(editors[0]!.config.events).sort()).toEqual(['onDocumentStateChange', 'onError', 'onRequestClose']);
  });

  it.each([
    ['exclusive', ['POST /nodes/1/lock/heartbeat'], ['POST /preview/office/1/heartbeat', 'POST /nodes/1/lock/heartbeat']],
    ['collab', [], ['POST /preview/office/1/heartbeat']],
  ] as const)('a %s document beats %o at once and %o every minute', async (mode, atOnce, perMinute) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    scriptLoaded();
    const svc = service();
    const beats = () => svc.paths().filter((p) => p.includes('heartbeat'));
    render(<OfficeEditView node={doc('1', { edit_mode: mode })} onClose={vi.fn()} />);
    await opened();
    await vi.waitFor(() => expect(beats()).toEqual(atOnce));
    act(() => void vi.advanceTimersByTime(HEARTBEAT_MS - 1));
    expect(beats()).toEqual(atOnce);
    act(() => void vi.advanceTimersByTime(1));
    await vi.waitFor(() => expect(beats()).toEqual([...atOnce, ...perMinute]));
    act(() => void vi.advanceTimersByTime(HEARTBEAT_MS));
    await vi.waitFor(() => expect(beats()).toEqual([...atOnce, ...perMinute, ...perMinute]));
  });

  it('with edits saves once however often and however it is closed, shows the saving state, then closes', async () => {
    scriptLoaded();
    const saving = deferred();
    const svc = service({ 'POST /office/edit/1/save': () => saving.promise });
    const onClose = vi.fn();
    const view = render(<OfficeEditView node={doc('1')} onClose={onClose} />);
    await opened();
    edit();
    const button = screen.getByRole('button', { name: '关闭' });
    await userEvent.click(button);
    await userEvent.click(button);
    act(() => editors[0]!.config.events.onRequestClose!());
    expect(screen.getByRole('button', { name: '正在保存…' })).toHaveProperty('disabled', true);
    saving.resolve(ok({ saved: true }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    act(() => editors[0]!.config.events.onRequestClose!());
    view.unmount();
    await vi.waitFor(() => expect(editors[0]!.destroyEditor).toHaveBeenCalledTimes(1));
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toEqual(['POST /office/edit/1/save']);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('takes the focus, keeps Tab inside (its frame included), closes with its save on Escape and gives the focus back', async () => {
    scriptLoaded();
    const svc = service();
    const onClose = vi.fn();
    const row = document.body.appendChild(document.createElement('button'));
    row.textContent = '报告1.docx';
    row.focus();
    const view = render(<OfficeEditView node={doc('1')} onClose={onClose} />);
    const dialog = screen.getByRole('dialog', { name: '在线编辑 报告1.docx' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    await opened();
    // The stand-in editor leaves its placeholder; the frame the real one puts there is reached too.
    const frame = document.getElementById(editors[0]!.id)!.appendChild(document.createElement('iframe'));
    frame.tabIndex = 0;
    const close = screen.getByRole('button', { name: '关闭' });
    await userEvent.tab();
    expect(document.activeElement).toBe(close);
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(frame);
    // Tab inside the frame is the frame's own; out of its end, the browser moves on to what comes
    // next in the page, and that wraps round to 关闭.
    const next = [...dialog.querySelectorAll<HTMLElement>('[tabindex="0"]')].find((el) => frame.compareDocumentPosition(el) & window.Node.DOCUMENT_POSITION_FOLLOWING)!;
    act(() => next.focus());
    expect(document.activeElement).toBe(close);
    // A Tab the engine moved from 关闭 past the frame, naming no related target (WebKit), enters it.
    act(() => {
      close.blur();
      next.focus();
    });
    expect(document.activeElement).toBe(frame);
    act(() => close.focus());
    await userEvent.keyboard('{Escape}');
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    view.unmount();
    expect(document.activeElement).toBe(row);
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toEqual(['POST /office/edit/1/save']);
    row.remove();
  });

  it('closes with its save on an Escape the editor hands out from inside its frame', async () => {
    scriptLoaded();
    const svc = service();
    const onClose = vi.fn();
    render(<OfficeEditView node={doc('1')} onClose={onClose} />);
    await opened();
    const frame = document.getElementById(editors[0]!.id)!.appendChild(document.createElement('iframe'));
    const inner = frame.contentDocument!;
    await vi.waitFor(() => {
      inner.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      expect(onClose).toHaveBeenCalledTimes(1);
    });
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toEqual(['POST /office/edit/1/save']);
  });

  it('with nothing edited closes at once; a refused save is then told', async () => {
    scriptLoaded();
    const svc = service({ 'POST /office/edit/1/save': fail(500, 10900, '内部错误') });
    const onClose = vi.fn();
    const onToast = vi.fn();
    render(<OfficeEditView node={doc('1')} onClose={onClose} onToast={onToast} />);
    await opened();
    await userEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(onToast).toHaveBeenCalledWith('保存失败：内部错误', 'err'));
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toHaveLength(1);
  });

  it.each([
    ['重试保存', 2],
    ['不保存，直接关闭', 1],
  ])('with edits a refused save keeps it open with the reason and the choice; %s closes it', async (choice, saveCount) => {
    scriptLoaded();
    let refuse = true;
    const svc = service({ 'POST /office/edit/1/save': () => (refuse ? fail(500, 10900, '内部错误') : ok({ saved: true })) });
    const onClose = vi.fn();
    const onToast = vi.fn();
    render(<OfficeEditView node={doc('1')} onClose={onClose} onToast={onToast} />);
    await opened();
    edit();
    await userEvent.keyboard('{Escape}');
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('保存失败：内部错误');
    // The choice takes the focus, and 关闭 makes way for it.
    expect(document.activeElement).toBe(within(alert).getByRole('button', { name: '重试保存' }));
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(onToast).not.toHaveBeenCalled();
    expect(editors[0]!.destroyEditor).not.toHaveBeenCalled();
    refuse = false;
    await userEvent.click(within(alert).getByRole('button', { name: choice }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toHaveLength(saveCount);
  });

  it('the page asks before it goes while edits are held that no save is taking, a refused one included', async () => {
    scriptLoaded();
    service({ 'POST /office/edit/1/save': fail(500, 10900, '内部错误') });
    render(<OfficeEditView node={doc('1')} onClose={vi.fn()} />);
    await opened();
    const asks = () => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(asks()).toBe(false);
    edit();
    expect(asks()).toBe(true);
    await userEvent.click(screen.getByRole('button', { name: '关闭' }));
    await screen.findByRole('alert');
    expect(asks()).toBe(true);
  });

  it('saves when it goes away while open, and destroys the editor only once the save settled', async () => {
    scriptLoaded();
    const saving = deferred();
    const svc = service({ 'POST /office/edit/1/save': () => saving.promise });
    const view = render(<OfficeEditView node={doc('1')} onClose={vi.fn()} />);
    await opened();
    view.unmount();
    await vi.waitFor(() => expect(svc.paths()).toContain('POST /office/edit/1/save'));
    expect(editors[0]!.destroyEditor).not.toHaveBeenCalled();
    saving.resolve(ok({ saved: true }));
    await vi.waitFor(() => expect(editors[0]!.destroyEditor).toHaveBeenCalledTimes(1));
  });

  it('marks the document while open; the shell quitting closes it with its one save, and the mark goes once that settled', async () => {
    scriptLoaded();
    const saving = deferred();
    const svc = service({ 'POST /office/edit/1/save': () => saving.promise });
    const onClose = vi.fn();
    const view = render(<OfficeEditView node={doc('1')} onClose={onClose} />);
    const marked = () => document.documentElement.hasAttribute('data-harbex-close-steps');
    expect(marked()).toBe(true);
    await opened();
    edit();
    act(() => void window.dispatchEvent(new CustomEvent('harbex-before-quit')));
    expect(screen.getByRole('button', { name: '正在保存…' })).toBeTruthy();
    await vi.waitFor(() => expect(svc.paths()).toContain('POST /office/edit/1/save'));
    expect(marked()).toBe(true);
    saving.resolve(ok({ saved: true }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    await vi.waitFor(() => expect(marked()).toBe(false));
    view.unmount();
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toEqual(['POST /office/edit/1/save']);
    expect(marked()).toBe(false);
  });

  it('shows the editor errors in its bar and keeps the editor', async () => {
    scriptLoaded();
    service();
    render(<OfficeEditView node={doc('1')} onClose={vi.fn()} />);
    await opened();
    act(() => editors[0]!.config.events.onError!({ data: { errorDescription: '版本\n冲突' } }));
    expect(screen.getByRole('alert').textContent).toBe('文档无法编辑：版本 冲突');
    act(() => editors[0]!.config.events.onError!({ data: {} }));
    expect(screen.getByRole('alert').textContent).toBe('文档无法编辑');
    expect(editors[0]!.destroyEditor).not.toHaveBeenCalled();
  });

  it.each([
    // The session arrived: its heartbeats run until the view goes, editor or not.
    ['the script fails', null, '在线编辑组件加载失败', 3],
    ['the service refuses', fail(501, 11101, '管理员未开启在线编辑'), '管理员未开启在线编辑', 0],
    [
      'the service cannot be reached',
      () => {
        throw new TypeError('Failed to fetch');
      },
      '在线编辑暂不可用',
      0,
    ],
  ])('when %s it says so; heartbeats run from the session until unmount', async (_, refusal, text, beatCount) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const svc = service(refusal ? { 'GET /office/edit/1': refusal } : {});
    const view = render(<OfficeEditView node={doc('1', { edit_mode: 'exclusive' })} onClose={vi.fn()} />);
    if (!refusal) {
      await vi.waitFor(() => expect(document.head.querySelector('script[data-onlyoffice-api]')).not.toBeNull());
      document.head.querySelector('script[data-onlyoffice-api]')!.dispatchEvent(new Event('error'));
    }
    expect((await screen.findByRole('status')).textContent).toBe(text);
    const beats = () => svc.paths().filter((p) => p.includes('heartbeat') && !p.includes('/lock/'));
    act(() => void vi.advanceTimersByTime(3 * HEARTBEAT_MS));
    // Settle anything the timers might have started.
    await act(async () => await Promise.resolve());
    expect(beats()).toHaveLength(beatCount);
    view.unmount();
    act(() => void vi.advanceTimersByTime(3 * HEARTBEAT_MS));
    await act(async () => await Promise.resolve());
    expect(beats()).toHaveLength(beatCount);
  });

  it('gives another document a view of its own: its own save, not the first one’s', async () => {
    scriptLoaded();
    const svc = service();
    const onClose = vi.fn();
    const view = render(<OfficeEditView node={doc('1')} onClose={onClose} />);
    await opened();
    await userEvent.click(screen.getByRole('button', { name: '关闭' }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    view.rerender(<OfficeEditView node={doc('2')} onClose={onClose} />);
    await opened(2);
    expect(screen.getByRole('dialog', { name: '在线编辑 报告2.docx' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: '关闭' }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
    expect(svc.paths().filter((p) => p.endsWith('/save'))).toEqual(['POST /office/edit/1/save', 'POST /office/edit/2/save']);
    expect(editors[0]!.destroyEditor).toHaveBeenCalledTimes(1);
  });
});
