// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The signed-in frame over its page registry: what is offered, the one main landmark, the flat
// lists' freshness, the window's refusal of stray drops, and paging a long folder.

import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ok } from './support/service';
import type { AuthMe } from '@harbex/core';
import { PAGES, pageOfHash } from '../src/pc/pages/registry';
import { fileNode, renderFrame, resetFrame } from './support/frame';

afterEach(() => {
  cleanup();
  resetFrame();
});

const sidebar = () => screen.getByRole('navigation', { name: '导航' });
const entry = (label: string) => within(sidebar()).queryByRole('button', { name: new RegExp(label) });
const row = (name: string) => [...document.querySelectorAll<HTMLElement>('[data-node-id]')].find((r) => r.textContent?.includes(name));

describe('the page registry', () => {
  it('offers the registered pages only, and hides teams from a user without an organisation', async () => {
    renderFrame({ me: { has_org: false }, routes: { 'GET /invitations': ok({ list: [] }) } });
    for (const label of ['我的文件', '最近访问', '收藏', '关注', '资源分享', '通知中心', '传输中心', '回收站', '设置']) expect(entry(label)).toBeTruthy();
    for (const label of ['团队空间', '知识库']) expect(entry(label)).toBeNull();
  });

  it.each<[string, string, Record<string, ReturnType<typeof ok>>]>([
    ['我的文件', '我的文件', {}],
    ['最近访问', '最近访问', { 'GET /recent': ok({ list: [] }) }],
    ['收藏', '收藏', { 'GET /starred': ok({ list: [] }) }],
    ['团队空间', '团队空间', { 'GET /spaces': ok({ list: [] }) }],
    ['传输中心', '传输中心', {}],
  ])('%s has exactly one main landmark and its own crumb', async (label, crumb, routes) => {
    renderFrame({ routes });
    fireEvent.click(entry(label)!);
    await waitFor(() => expect(within(document.querySelector('.crumbs') as HTMLElement).getByText(crumb)).toBeTruthy());
    expect(screen.getAllByRole('main')).toHaveLength(1);
  });

  it('a page is one registry entry: offered in the sidebar, shown with its crumb, opened by its route', async () => {
    const pages = { ...PAGES, notifications: { View: () => <p>通知列表</p>, routes: ['#/notifications', '#/notify'] } };
    renderFrame({ pages });
    fireEvent.click(entry('通知中心')!);
    expect(await screen.findByText('通知列表')).toBeTruthy();
    fireEvent.click(entry('我的文件')!);
    expect(screen.queryByText('通知列表')).toBeNull();
    act(() => {
      location.hash = '#/notify';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(await screen.findByText('通知列表')).toBeTruthy();
    expect(location.hash).toBe('');
  });

  it.each([
    ['#/notifications', 'notifications'],
    ['#/notify', 'notifications'],
    ['#/settings', 'settings'],
    ['#/trash', 'trash'],
    ['#/follows', 'follows'],
    ['#/notify/', null],
    ['#/node/1', null],
  ])('the registry opens %s on %s', (hash, key) => {
    const host = { me: { id: '1', name: '演示用户' } as AuthMe, im: false, inShell: true };
    expect(pageOfHash(hash, host)).toBe(key);
  });
});

describe('flat lists', () => {
  it.each<[string, string, string]>([
    ['收藏', 'GET /starred', '收藏'],
    ['最近访问', 'GET /recent', '最近访问'],
  ])('a folder opened from %s is shown where it lives, in the folder browser', async (label, route) => {
    const folder = fileNode('9', '项目资料', { node_type: 1, parent_id: '3' });
    const { service } = renderFrame({
      routes: {
        [route]: ok({ list: [folder] }),
        'GET /nodes/9/ancestors': ok({ list: [{ id: '3', name: '文档' }] }),
        'GET /nodes/9/children': ok({ list: [fileNode('10', '里面的文件.txt')], total: 1, has_more: false }),
      },
    });
    fireEvent.click(entry(label)!);
    await waitFor(() => expect(row('项目资料')).toBeTruthy());
    const cell = row('项目资料')!.querySelector('td.c-time') as HTMLElement;
    for (let i = 0; i < 2; i += 1) {
      fireEvent.mouseDown(cell, { button: 0, clientX: 10, clientY: 10 });
      fireEvent.mouseUp(cell, { button: 0, clientX: 10, clientY: 10 });
    }
    await waitFor(() => expect(row('里面的文件.txt')).toBeTruthy());
    const crumbs = within(document.querySelector('.crumbs') as HTMLElement);
    for (const name of ['文档', '项目资料']) expect(crumbs.getByText(name)).toBeTruthy();
    expect(service.paths()).toContain('GET /nodes/9/ancestors');
  });

  it('an unstar from the starred list shows at once and the list reloads only after the service answered', async () => {
    let answer: (() => void) | undefined;
    const { service } = renderFrame({
      routes: {
        'GET /starred': ok({ list: [fileNode('7', '周报.docx', { starred: true })] }),
        'POST /nodes/7/star': () => new Promise((resolve) => (answer = () => resolve(ok(null)))),
      },
    });
    fireEvent.click(entry('收藏')!);
    await waitFor(() => expect(row('周报.docx')).toBeTruthy());
    expect(within(row('周报.docx')!).getByLabelText('已收藏')).toBeTruthy();
    const loads = () => service.paths().filter((p) => p === 'GET /starred').length;
    const before = loads();

    fireEvent.click(within(row('周报.docx')!).getByRole('button', { name: '更多' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: '取消收藏' }));
    await waitFor(() => expect(within(row('周报.docx')!).queryByLabelText('已收藏')).toBeNull());
    await waitFor(() => expect(answer).toBeDefined());
    expect(loads()).toBe(before);

    await act(async () => answer!());
    await waitFor(() => expect(loads()).toBe(before + 1));
  });
});

describe('the window', () => {
  it('refuses a file dropped outside any drop target, so the browser never opens it', () => {
    renderFrame();
    const dataTransfer = { dropEffect: 'copy' };
    const over = Object.assign(new Event('dragover', { bubbles: true, cancelable: true }), { dataTransfer });
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    document.querySelector('.content')!.dispatchEvent(over);
    document.querySelector('.content')!.dispatchEvent(drop);
    expect(over.defaultPrevented).toBe(true);
    expect(dataTransfer.dropEffect).toBe('none');
    expect(drop.defaultPrevented).toBe(true);
  });
});

describe('a long folder', () => {
  it('loads the following page when the list scrolls to its end', async () => {
    const watchers: ((entries: { isIntersecting: boolean }[]) => void)[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: (entries: { isIntersecting: boolean }[]) => void) {
          watchers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    const page = (n: number, more: boolean) => ok({ list: Array.from({ length: 3 }, (_, i) => fileNode(`${n}-${i}`, `文件${n}-${i}.txt`)), has_more: more });
    const { service } = renderFrame({ routes: { 'GET /nodes/0/children': (call) => (call.query.page === '2' ? page(2, false) : page(1, true)) } });
    await waitFor(() => expect(row('文件1-2.txt')).toBeTruthy());
    act(() => watchers.at(-1)!([{ isIntersecting: true }]));
    await waitFor(() => expect(row('文件2-0.txt')).toBeTruthy());
    expect(service.calls.filter((c) => c.path === '/nodes/0/children').map((c) => c.query.page)).toEqual(['1', '2']);
  });
});
