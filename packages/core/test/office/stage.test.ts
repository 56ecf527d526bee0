// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, OfficeStage, SCRIPT_FAILED, hideMobileOnlyOfficeChrome, hideOnlyOfficeBrand, officeFailureText, officeHostId } from '../../src';

afterEach(() => {
  document.body.replaceChildren();
  vi.useRealTimers();
});

const frameIn = (parent: Element) => {
  const frame = document.createElement('iframe');
  parent.appendChild(frame);
  return frame;
};
const styleIn = (frame: HTMLIFrameElement, id: string) => frame.contentDocument!.getElementById(id);

describe('hideOnlyOfficeBrand', () => {
  it('styles the frames under the host once each, including frames added later, until stopped', async () => {
    const host = document.body.appendChild(document.createElement('div'));
    const early = frameIn(host);
    const stop = hideOnlyOfficeBrand(host);
    expect(styleIn(early, 'harbex-office-brand')?.textContent).toContain('#header-logo');
    expect(styleIn(early, 'harbex-office-brand')?.textContent).not.toContain('toolbar');
    const late = frameIn(host.appendChild(document.createElement('section')));
    await vi.waitFor(() => expect(styleIn(late, 'harbex-office-brand')).not.toBeNull());
    expect(early.contentDocument!.querySelectorAll('#harbex-office-brand')).toHaveLength(1);
    stop();
    const after = frameIn(host);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(styleIn(after, 'harbex-office-brand')).toBeNull();
  });

  it('scans again after 300, 1000 and 3000 ms for frames it was not told about', () => {
    vi.useFakeTimers();
    const host = document.body.appendChild(document.createElement('div'));
    const frame = frameIn(host);
    const stop = hideOnlyOfficeBrand(host);
    // A frame whose document was replaced (as a navigation does) gets the style again on a scan.
    styleIn(frame, 'harbex-office-brand')!.remove();
    vi.advanceTimersByTime(299);
    expect(styleIn(frame, 'harbex-office-brand')).toBeNull();
    vi.advanceTimersByTime(1);
    expect(styleIn(frame, 'harbex-office-brand')).not.toBeNull();
    stop();
  });
});

describe('hideMobileOnlyOfficeChrome', () => {
  it('reaches frames nested inside frames and styles each document once', () => {
    const root = document.body.appendChild(document.createElement('div'));
    const outer = frameIn(root);
    const inner = frameIn(outer.contentDocument!.body);
    const stop = hideMobileOnlyOfficeChrome(root);
    expect(styleIn(outer, 'harbex-office-mobile')?.textContent).toContain('#slot-hbtn-download');
    expect(styleIn(inner, 'harbex-office-mobile')).not.toBeNull();
    stop();
  });
});

describe('OfficeStage', () => {
  const session = { document_server: 'x', config: { document: { key: 'k' }, editorConfig: { mode: 'view' } }, token: 'ds.t' };

  it('shows the waiting text in a placeholder of its own and creates the editor with the config, token and events', async () => {
    const stage = document.body.appendChild(document.createElement('div'));
    const made: { id: string; config: Record<string, unknown> }[] = [];
    const destroyEditor = vi.fn(() => {
      throw new Error('gone');
    });
    (globalThis as { DocsAPI?: unknown }).DocsAPI = {
      DocEditor: class {
        destroyEditor = destroyEditor;
        constructor(id: string, config: Record<string, unknown>) {
          made.push({ id, config });
        }
      },
    };
    const s = new OfficeStage(stage, officeHostId('oo', ':r1:'), '正在打开预览…');
    expect(stage.firstElementChild?.id).toBe('oor1');
    expect(stage.textContent).toBe('正在打开预览…');
    // The script is already there: the marked element and the API.
    const script = document.createElement('script');
    script.setAttribute('data-onlyoffice-api', '1');
    script.src = `${location.origin}/ds/web-apps/apps/api/documents/api.js`;
    document.head.appendChild(script);
    const events = { onError: () => undefined };
    await s.open({ ...session, document_server: `${location.origin}/ds` }, events);
    expect(made).toEqual([{ id: 'oor1', config: { ...session.config, token: 'ds.t', events } }]);
    expect(Object.keys(made[0]!.config)).toEqual(['document', 'editorConfig', 'token', 'events']);
    s.end();
    s.destroy();
    s.destroy();
    expect(destroyEditor).toHaveBeenCalledTimes(1);
    script.remove();
  });
});

describe('officeFailureText', () => {
  const texts = { component: '在线编辑组件加载失败', unavailable: '在线编辑暂不可用' };
  it.each([
    [new Error(SCRIPT_FAILED), '在线编辑组件加载失败'],
    [new ApiError('管理员未开启在线编辑', 11101, 501), '管理员未开启在线编辑'],
    [new ApiError('', 10900, 500), '在线编辑暂不可用'],
    [new TypeError('Failed to fetch'), '在线编辑暂不可用'],
  ])('%o reads %s', (error, text) => {
    expect(officeFailureText(error, texts)).toBe(text);
  });
});
