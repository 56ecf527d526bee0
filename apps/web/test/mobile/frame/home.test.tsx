// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The mobile frame over stand-in panes and screens: what the system back step closes and in which
// order, what deep links open, which screens the stack refuses, and how realtime events reach
// the panes.

import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { forwardRef, useEffect, useImperativeHandle } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuthMe, Node } from '@harbex/core';
import { useMobile } from '../../../src/mobile/frame/MobileContext';
import type { Panes } from '../../../src/mobile/pages/panes';
import type { BackHandle, FilesHandle, FilesPaneProps, MobileApi, PaneProps, SharesPaneProps } from '../../../src/mobile/frame/types';
import { FRAME_ME, fileNode } from '../../support/frame';
import { fail, fakeService, ok } from '../../support/service';

vi.mock('../../../src/mobile/pages/panes', () => ({ PANES: {} }));
vi.mock('../../../src/mobile/pages/registry', async () => {
  const { useState } = await import('react');
  const { useHeldBack } = await import('../../../src/mobile/frame/useHeldBack');
  const View = ({ screen }: { screen: { id: string; node?: Node; commentId?: string } }) => (
    <div data-testid="screen">{[screen.id, screen.node?.name, screen.commentId].filter(Boolean).join(':')}</div>
  );
  // A screen that shows a picker in its own place, open from the start.
  const Picking = () => {
    const [picking, setPicking] = useState(true);
    useHeldBack(picking, () => setPicking(false));
    return <div data-testid="screen">{picking ? 'picker' : 'collab'}</div>;
  };
  return { SCREEN_VIEWS: { preview: View, notes: View, comments: View, search: View, collab: Picking } };
});

const { Home } = await import('../../../src/mobile/frame/Home');

let api: MobileApi;
const files = { depth: 0, back: vi.fn(), locate: vi.fn(async () => undefined), enterRoot: vi.fn(), refresh: vi.fn() };
const sharesBack = vi.fn(() => false);

function HomePane({ onChrome, active }: PaneProps) {
  api = useMobile();
  useEffect(() => {
    if (active) onChrome({ title: '常用' });
  }, [active, onChrome]);
  return <div>常用面板</div>;
}

const FilesPane = forwardRef<FilesHandle, FilesPaneProps>(function FilesPane({ variant }, ref) {
  useImperativeHandle(ref, () => ({
    back: () => {
      files.back();
      if (files.depth === 0) return false;
      files.depth -= 1;
      return true;
    },
    locate: files.locate,
    enterRoot: files.enterRoot,
    refresh: files.refresh,
  }));
  return <div>文件面板 {variant}</div>;
});

const SharesPane = forwardRef<BackHandle, SharesPaneProps>(function SharesPane({ openedShare }, ref) {
  useImperativeHandle(ref, () => ({ back: sharesBack }));
  return <div>分享面板 {openedShare ?? ''}</div>;
});

const PANES: Panes = { home: HomePane, files: FilesPane, shares: SharesPane };

const folder = { ...fileNode('7', '合同'), node_type: 1 } as Node;
const file = fileNode('8', '报价.pdf');

function mount(routes = {}, me: Partial<AuthMe> = {}) {
  const service = fakeService({
    'GET /me/preferences': ok({}),
    'GET /me/tags': ok({ list: [] }),
    'GET /tasks': ok({ list: [] }),
    'GET /notifications': ok({ list: [], unread_count: 0 }),
    'GET /spaces': ok({ list: [{ id: '3', name: '产品团队', root_node_id: '300' }], total: 1 }),
    'GET /nodes/7': ok(folder),
    'GET /nodes/8': ok(file),
    ...routes,
  });
  const view = render(<Home me={{ ...FRAME_ME, ...me } as AuthMe} panes={PANES} />);
  return { ...view, service };
}

const back = () =>
  act(async () => {
    window.dispatchEvent(new PopStateEvent('popstate', { state: null }));
    await Promise.resolve();
  });

beforeEach(() => {
  vi.stubGlobal('WebSocket', class {
    close() {}
  });
  files.depth = 0;
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  history.replaceState(null, '', '/harbex/');
});

describe('back steps', () => {
  it('close in order a dialog, the top screen, an overlay after its own steps, a subfolder, and then leave the page', async () => {
    mount();
    await screen.findByText('常用面板');
    expect(history.state).toEqual({ harbexBack: 1 });
    const leave = vi.spyOn(history, 'back').mockImplementation(() => undefined);

    act(() => api.goTab('personal'));
    files.depth = 1;
    act(() => api.openShares());
    act(() => api.push({ id: 'preview', node: file }));
    let answer: boolean | undefined;
    act(() => void api.confirm('删除', '确定删除？').then((a) => (answer = a)));
    expect(screen.getByRole('dialog', { name: '删除' })).toBeTruthy();

    await back();
    expect(answer).toBe(false);
    expect(screen.queryByRole('dialog', { name: '删除' })).toBeNull();
    expect(screen.getByTestId('screen').textContent).toBe('preview:报价.pdf');

    await back();
    expect(screen.queryByTestId('screen')).toBeNull();
    expect(screen.getByText(/分享面板/)).toBeTruthy();

    await back();
    expect(sharesBack).toHaveBeenCalledTimes(1);
    expect(screen.queryByText(/分享面板/)).toBeNull();
    expect(files.back).not.toHaveBeenCalled();

    await back();
    expect(files.back).toHaveBeenCalledTimes(1);
    expect(files.depth).toBe(0);
    expect(leave).not.toHaveBeenCalled();
    expect(history.state).toEqual({ harbexBack: 1 });

    await back();
    expect(leave).toHaveBeenCalledTimes(1);
    await back();
    expect(files.back).toHaveBeenCalledTimes(2);
    expect(leave).toHaveBeenCalledTimes(1);
  });

  it('lets the top screen close what it shows in its place before it is popped', async () => {
    mount();
    await screen.findByText('常用面板');
    act(() => api.push({ id: 'search' }));
    act(() => api.push({ id: 'collab', node: file }));
    expect(screen.getByTestId('screen').textContent).toBe('picker');
    await back();
    expect(screen.getByTestId('screen').textContent).toBe('collab');
    await back();
    expect(screen.getByTestId('screen').textContent).toBe('search');
    await back();
    expect(screen.queryByTestId('screen')).toBeNull();
  });

  it('answers an open prompt with nothing', async () => {
    mount();
    await screen.findByText('常用面板');
    let answer: string | null | undefined;
    act(() => void api.prompt('重命名', '旧名').then((a) => (answer = a)));
    expect((screen.getByRole('textbox', { name: '重命名' }) as HTMLInputElement).value).toBe('旧名');
    await back();
    expect(answer).toBeNull();
  });
});

describe('the stack', () => {
  it('refuses a kind without a screen, and shows only the top screen', async () => {
    mount();
    await screen.findByText('常用面板');
    act(() => api.push({ id: 'trash' }));
    expect(screen.queryByTestId('screen')).toBeNull();
    expect(screen.getByRole('navigation', { name: '主导航' })).toBeTruthy();
    act(() => api.push({ id: 'search' }));
    act(() => api.preview(file));
    expect(screen.getAllByTestId('screen').map((s) => s.textContent)).toEqual(['preview:报价.pdf']);
    expect(screen.queryByRole('navigation', { name: '主导航' })).toBeNull();
    act(() => api.pop());
    expect(screen.getByTestId('screen').textContent).toBe('search');
  });

  it('edits online only where the tenant allows it', async () => {
    mount({}, { office_edit: 'missing' } as Partial<AuthMe>);
    await screen.findByText('常用面板');
    act(() => api.editOffice(file));
    expect(screen.getByRole('status').textContent).toBe('在线编辑未开启');
  });
});

describe('deep links', () => {
  it.each<[string, string, (service: ReturnType<typeof mount>) => void]>([
    ['a folder is located in the files pane, never previewed', '#/node/7', () => {
      expect(files.locate).toHaveBeenCalledWith(expect.objectContaining({ id: '7' }));
      expect(screen.queryByTestId('screen')).toBeNull();
    }],
    ['a file is previewed', '#/node/8', () => {
      expect(screen.getByTestId('screen').textContent).toBe('preview:报价.pdf');
      expect(files.locate).not.toHaveBeenCalled();
    }],
    ['a comment opens the file\'s comments at that comment', '#/comment/8/55', () => {
      expect(screen.getByTestId('screen').textContent).toBe('comments:报价.pdf:55');
    }],
  ])('%s', async (_, hash, check) => {
    history.replaceState(null, '', `/harbex/${hash}`);
    const view = mount();
    await waitFor(() => expect(view.service.paths()).toContain(`GET /nodes/${hash.split('/')[2]}`));
    await waitFor(() => check(view));
    expect(location.hash).toBe('');
  });

  it('stacks one notifications screen for two links in a row, and says so when a comment cannot be opened', async () => {
    mount({ 'GET /nodes/9': fail(404, 10404, '资源不存在') });
    await screen.findByText('常用面板');
    for (const hash of ['#/notify', '#/notifications']) {
      act(() => {
        location.hash = hash;
        window.dispatchEvent(new HashChangeEvent('hashchange'));
      });
    }
    expect(screen.getAllByTestId('screen').map((s) => s.textContent)).toEqual(['notes']);
    act(() => api.pop());
    act(() => {
      location.hash = '#/comment/9/1';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(await screen.findByText('无法打开评论')).toBeTruthy();
  });
});

describe('tabs', () => {
  it('has no team tab without an organisation, and ignores a switch to it', async () => {
    mount({}, { has_org: false });
    await screen.findByText('常用面板');
    const tabs = screen.getByRole('navigation', { name: '主导航' });
    expect([...tabs.querySelectorAll('.m-tab-label')].map((l) => l.textContent)).toEqual(['常用', '个人空间']);
    act(() => api.goTab('team'));
    expect(screen.getByRole('button', { name: '常用' }).getAttribute('aria-current')).toBe('page');
  });

  it('enters the personal root and the first team space, with the motion class alternating', async () => {
    const { container } = mount();
    await screen.findByText('常用面板');
    act(() => api.goTab('personal'));
    expect(files.enterRoot).toHaveBeenLastCalledWith('0', '我的文件');
    expect(container.querySelector('.m-frame')?.classList.contains('m-shift-1')).toBe(true);
    act(() => api.goTab('team'));
    await waitFor(() => expect(files.enterRoot).toHaveBeenLastCalledWith('300', '产品团队'));
    expect(container.querySelector('.m-frame')?.classList.contains('m-shift-0')).toBe(true);
    expect(screen.getByText('文件面板 team')).toBeTruthy();
  });
});
