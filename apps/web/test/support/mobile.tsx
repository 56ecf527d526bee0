// Mobile screens over the fake service: `renderMobile(<Screen />, { api, routes })` mounts a
// screen inside a stand-in `MobileApi` whose members are spies (confirm and prompt answer what
// the test sets), so that a screen test checks what the screen sent and showed.

import { render, type RenderResult } from '@testing-library/react';
import { vi } from 'vitest';
import type { ReactElement, ReactNode } from 'react';
import type { AuthMe } from '@harbex/core';
import { MobileContext } from '../../src/mobile/frame/MobileContext';
import type { MobileApi } from '../../src/mobile/frame/types';
import { FRAME_ME } from './frame';
import { fakeService, type Answer, type Route } from './service';

export interface MobileAnswers {
  /** What the next confirmations resolve with, in order; true once they run out. */
  confirms: boolean[];
  /** What the next prompts resolve with, in order; null once they run out. */
  prompts: (string | null)[];
}

/** A `MobileApi` of spies; `patch` replaces any member. */
export function mobileApi(patch: Partial<MobileApi> = {}, answers: MobileAnswers = { confirms: [], prompts: [] }): MobileApi {
  return {
    me: FRAME_ME,
    reloadMe: vi.fn(async () => undefined),
    prefs: {},
    patchPrefs: vi.fn(async () => undefined),
    toast: vi.fn(),
    confirm: vi.fn(async () => answers.confirms.shift() ?? true),
    prompt: vi.fn(async () => (answers.prompts.length ? (answers.prompts.shift() ?? null) : null)),
    push: vi.fn(),
    pop: vi.fn(),
    holdBack: vi.fn(() => () => undefined),
    holdLeave: vi.fn(() => () => undefined),
    preview: vi.fn(),
    editOffice: vi.fn(),
    locate: vi.fn(),
    enterRoot: vi.fn(),
    refreshFiles: vi.fn(),
    listsEpoch: 0,
    bumpLists: vi.fn(),
    upload: {
      tasks: [],
      start: vi.fn(async () => ({ started: 0, failed: [] })),
      pause: vi.fn(),
      cancel: vi.fn(),
      resume: vi.fn(),
      holdsFile: vi.fn(() => false),
      clearFinished: vi.fn(),
      setConcurrency: vi.fn(),
    } as unknown as MobileApi['upload'],
    transfers: {
      items: [],
      loading: false,
      error: null,
      refresh: vi.fn(async () => undefined),
      hasActive: false,
      downloadPack: vi.fn(),
      remove: vi.fn(async () => undefined),
    } as unknown as MobileApi['transfers'],
    unreadNotes: 0,
    refreshNotes: vi.fn(),
    shareUnread: 0,
    setShareUnread: vi.fn(),
    askMark: 'idle',
    setAskMark: vi.fn(),
    tags: [],
    reloadTags: vi.fn(),
    goTab: vi.fn(),
    openShares: vi.fn(),
    ...patch,
  };
}

export interface MobileOptions {
  me?: Partial<AuthMe>;
  api?: Partial<MobileApi>;
  answers?: Partial<MobileAnswers>;
  routes?: Record<string, Route | Answer>;
}

export interface RenderedMobile extends RenderResult {
  api: MobileApi;
  service: ReturnType<typeof fakeService>;
}

export function renderMobile(ui: ReactElement, { me, api: patch, answers, routes = {} }: MobileOptions = {}): RenderedMobile {
  const api = mobileApi(
    { me: { ...FRAME_ME, ...me } as AuthMe, ...patch },
    { confirms: [...(answers?.confirms ?? [])], prompts: [...(answers?.prompts ?? [])] },
  );
  const service = fakeService(routes);
  const view = render(<MobileContext.Provider value={api}>{ui}</MobileContext.Provider>);
  const rerender = (next: ReactNode) => view.rerender(<MobileContext.Provider value={api}>{next}</MobileContext.Provider>);
  return { ...view, rerender, api, service };
}
