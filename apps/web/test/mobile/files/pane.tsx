// The files pane over the fake service of the web tests: a folder's rows, the pane's handle and
// the header it sends, and the touches the row and the pull gesture read.

import { createRef } from 'react';
import { act, fireEvent, waitFor } from '@testing-library/react';
import { expect, vi } from 'vitest';
import type { Node } from '@harbex/core';
import { FilesPane } from '../../../src/mobile/pages/files';
import type { Chrome, FilesHandle } from '../../../src/mobile/frame/types';
import { fileNode } from '../../support/frame';
import { renderMobile, type MobileOptions } from '../../support/mobile';
import { ok, type Answer, type Route } from '../../support/service';

export const folderNode = (id: string, name: string, extra: Partial<Node> = {}): Node => fileNode(id, name, { node_type: 1, size: 0, ...extra });

export function listing(nodes: Node[], extra: Record<string, unknown> = {}): Answer {
  return ok({ list: nodes, total: nodes.length, has_more: false, ...extra });
}

export interface PaneOptions extends MobileOptions {
  variant?: 'personal' | 'team';
  rows?: Node[];
  routes?: Record<string, Route | Answer>;
}

export function renderPane({ variant = 'personal', rows = [], routes = {}, ...rest }: PaneOptions = {}) {
  const handle = createRef<FilesHandle>();
  const onChrome = vi.fn<(chrome: Chrome) => void>();
  const view = renderMobile(<FilesPane ref={handle} active variant={variant} onChrome={onChrome} />, {
    ...rest,
    routes: { 'GET /nodes/0/children': listing(rows), 'GET /spaces': ok({ list: [], total: 0 }), ...routes },
  });
  const chrome = () => onChrome.mock.calls[onChrome.mock.calls.length - 1]?.[0];
  return { ...view, handle, onChrome, chrome };
}

export const rowOf = (name: string) =>
  [...document.querySelectorAll<HTMLElement>('.m-row')].find((r) => r.querySelector('.m-row-name')?.textContent === name);

export async function waitRow(name: string): Promise<HTMLElement> {
  await waitFor(() => expect(rowOf(name)).toBeTruthy());
  return rowOf(name)!;
}

const mainOf = (name: string) => rowOf(name)!.querySelector('.m-row-main') as HTMLElement;

/** Holds a finger on the row past the long-press time (fake timers must be on). */
export function longPress(name: string) {
  const el = mainOf(name);
  fireEvent.pointerDown(el, { pointerId: 1, clientX: 120, clientY: 20, button: 0 });
  act(() => vi.advanceTimersByTime(500));
  fireEvent.pointerUp(el, { pointerId: 1, clientX: 120, clientY: 20, button: 0 });
}

export function tap(name: string) {
  const el = mainOf(name);
  fireEvent.pointerDown(el, { pointerId: 1, clientX: 120, clientY: 20, button: 0 });
  fireEvent.pointerUp(el, { pointerId: 1, clientX: 120, clientY: 20, button: 0 });
}

const scrollBox = () => document.querySelector('.m-files-scroll') as HTMLElement;

/** A finger pulling the list `d` px down from its top, then lifted. */
export function pullBy(d: number) {
  const box = scrollBox();
  fireEvent.touchStart(box, { touches: [{ clientX: 100, clientY: 100 }] });
  for (const step of [0.25, 0.5, 0.75, 1]) fireEvent.touchMove(box, { touches: [{ clientX: 100, clientY: 100 + d * step }] });
  fireEvent.touchEnd(box, { touches: [] });
}

export const pullBar = () => document.querySelector('.m-pull') as HTMLElement;
