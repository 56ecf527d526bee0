// The signed-in frame over the fake service: `renderFrame({ me, shell, routes })` mounts the
// wide-screen frame with a user, an optional desktop-shell bridge and the service's answers, so
// that a page test is a table of routes and what the page shows. The realtime channel is stood
// in for by a quiet one; everything else is the frame's real code.

import { render, type RenderResult } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { vi } from 'vitest';
import type { ReactNode } from 'react';
import type { AuthMe, DesktopShell, Node } from '@harbex/core';
import type { NavKey } from '@harbex/ui';
import type { FilesState } from '../../src/app/files/useFiles';
import { FrameProvider, type FrameValue, type PendingConfirm } from '../../src/app/frame/FrameContext';
import type { PcPage } from '../../src/pc/pages/types';
import { loadPcPages } from './lazyPages';
import { fakeService, ok, type Answer, type Route } from './service';

vi.mock('../../src/app/realtime/useRealtime', () => ({
  useRealtime: () => ({ status: 'closed', polling: false }),
}));

const { AppShell } = await import('../../src/pc/AppShell');
// The frame draws any page the test navigates to: their chunks are loaded before the first test.
await loadPcPages();

export const FRAME_ME = {
  id: '1',
  name: '演示用户',
  tenant_id: '1',
  role: 2,
  features: {},
  quota: { used: 0, limit: 1024, status: 0 },
} as unknown as AuthMe;

export const fileNode = (id: string, name: string, extra: Partial<Node> = {}): Node => ({
  id,
  name,
  node_type: 2,
  size: 1,
  perm: 31,
  mtime: '2024-01-01T00:00:00Z',
  ...extra,
});

/** What a frame needs from the service before any page asks for more. */
export function frameRoutes(me: AuthMe): Record<string, Route | Answer> {
  return {
    'GET /auth/me': ok(me),
    'GET /me/preferences': ok({}),
    'GET /me/tags': ok({ list: [] }),
    'GET /tasks': ok({ list: [] }),
    'GET /nodes/0/children': ok({ list: [], total: 0, has_more: false }),
    'GET /shares/inbox': ok({ list: [], total: 0, has_more: false, unread_count: 0 }),
  };
}

export interface FrameOptions {
  me?: Partial<AuthMe>;
  /** Members of the desktop shell's bridge; absent: a browser. */
  shell?: Partial<DesktopShell>;
  routes?: Record<string, Route | Answer>;
  pages?: Readonly<Partial<Record<NavKey, PcPage>>>;
}

export interface RenderedFrame extends RenderResult {
  service: ReturnType<typeof fakeService>;
  me: AuthMe;
}

export function renderFrame({ me: patch, shell, routes = {}, pages }: FrameOptions = {}): RenderedFrame {
  const me = { ...FRAME_ME, ...patch } as AuthMe;
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
  if (shell) window.__HARBEX_SHELL__ = { login: vi.fn(async () => null), logout: vi.fn(async () => null), ...shell } as DesktopShell;
  const service = fakeService({ ...frameRoutes(me), ...routes });
  const view = render(<AppShell me={me} pages={pages} />);
  return { ...view, service, me };
}

/** Undoes what `renderFrame` put on the page; call it after each test. */
export function resetFrame(): void {
  delete window.__HARBEX_SHELL__;
  vi.unstubAllGlobals();
}

/** A frame's services as stand-ins, for a hook tested on its own: every member is a spy. */
export function fakeFrame(patch: Partial<FrameValue> = {}) {
  const folder = {
    folderId: '5',
    folderPerm: 31,
    path: [{ id: '0', name: '我的文件' }],
    nodes: [],
    openInto: vi.fn(),
    replaceNode: vi.fn(),
    removeNodes: vi.fn(),
    addNode: vi.fn(),
    refresh: vi.fn(async () => undefined),
    locate: vi.fn(async () => undefined),
  } as unknown as FilesState;
  let pending: PendingConfirm | null = null;
  const value: FrameValue = {
    signedIn: { me: FRAME_ME, setMe: vi.fn(), reread: vi.fn() },
    toast: vi.fn(),
    confirm: (p) => {
      pending = p;
    },
    shell: () => (window.__HARBEX_SHELL__ as DesktopShell | undefined) ?? null,
    folder,
    lists: { epoch: 0, bump: vi.fn(), patch: vi.fn(), onPatch: () => () => undefined },
    uploads: { handle: {} as never, run: vi.fn(async () => undefined), openDialog: vi.fn(), seedDialog: vi.fn(() => false) },
    transfers: { reloadTasks: vi.fn(), openDrawer: vi.fn() },
    navigator: {
      showFiles: vi.fn(),
      go: vi.fn(),
      endSearch: vi.fn(),
      openReceivedShares: vi.fn(),
      openComments: vi.fn(),
      openShare: vi.fn(),
      clearSelection: vi.fn(),
    },
    preview: { node: null, open: vi.fn(), close: vi.fn() },
    ...patch,
  };
  const wrapper = ({ children }: { children: ReactNode }) => <FrameProvider value={value}>{children}</FrameProvider>;
  /** Runs the confirmation the hook asked for, as the user's "确定". */
  const confirmNow = async () => {
    const asked = pending as PendingConfirm | null;
    if (!asked) throw new Error('no confirmation asked');
    pending = null;
    await asked.action();
    return asked;
  };
  return { value, wrapper, confirmNow };
}
