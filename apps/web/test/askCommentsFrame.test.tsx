// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The frame's side of the assistant and of comments: the assistant offered only where the tenant
// switched it on, kept mounted while hidden with the sidebar's waiting and done marks, and a
// comment link opening the file's thread.

import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AiTurn } from '@harbex/core';
import { ok, type Answer } from './support/service';
import { fileNode, renderFrame, resetFrame } from './support/frame';

afterEach(() => {
  cleanup();
  resetFrame();
});

const sidebar = () => screen.getByRole('navigation', { name: '导航' });
const entry = (label: string) => within(sidebar()).queryByRole('button', { name: new RegExp(label) });
const askRoutes = (create: () => Promise<Answer>) => ({
  'GET /ai/models': ok({ list: [] }),
  'GET /ai/conversations': ok({ list: [], page: 1, page_size: 20, has_more: false }),
  'POST /ai/conversations': create,
});

describe('the assistant in the frame', () => {
  it('is offered only when the tenant switched it on', () => {
    renderFrame({ me: { ai_qa: 'missing' } });
    expect(entry('知识库')).toBeNull();
    cleanup();
    renderFrame({ me: { ai_qa: 'enabled' }, routes: askRoutes(async () => ok(null)) });
    expect(entry('知识库')).toBeTruthy();
  });

  it('keeps a running question while another page shows, marking the entry waiting and then done', async () => {
    let answer!: (turn: Answer) => void;
    const turn: AiTurn = {
      conversation: { id: 'c1', title: '考勤' },
      messages: [
        { id: 'q1', role: 'user', content: '考勤' },
        { id: 'a1', role: 'assistant', content: '答' },
      ],
    };
    renderFrame({ me: { ai_qa: 'enabled' }, routes: askRoutes(() => new Promise((resolve) => (answer = resolve))) });
    fireEvent.click(entry('知识库')!);
    const box = await screen.findByRole('textbox', { name: '问题' });
    fireEvent.change(box, { target: { value: '考勤' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await screen.findByText('正在查找文档');
    const view = document.querySelector('.ask-view')!;

    fireEvent.click(entry('我的文件')!);
    await waitFor(() => expect(view.closest('.kept-page')?.hasAttribute('hidden')).toBe(true));
    expect(sidebar().querySelector('.signal.waiting')).not.toBeNull();
    await act(async () => answer(ok(turn)));
    await waitFor(() => expect(sidebar().querySelector('.signal.done')).not.toBeNull());

    fireEvent.click(entry('知识库')!);
    expect(document.querySelector('.ask-view')).toBe(view);
    expect(view.closest('.kept-page')?.hasAttribute('hidden')).toBe(false);
    expect(sidebar().querySelector('.signal')).toBeNull();
    expect(within(view as HTMLElement).getByText('考勤', { selector: '.ask-bubble' })).toBeTruthy();
  });
});

describe('comments in the frame', () => {
  it('a comment link opens the file\'s thread', async () => {
    const file = fileNode('5', '需求说明.md', { perm: 3 });
    renderFrame({
      routes: {
        'GET /nodes/5': ok(file),
        'GET /nodes/5/comments': ok({
          list: [{ id: '9', node_id: '5', content: '请看 @李雷', author_id: '2', author_name: '李雷', mentions: [], replies: [], created_at: '2024-01-01T00:00:00Z' }],
          total: 1,
          has_more: false,
        }),
      },
    });
    act(() => {
      location.hash = '#/comment/5/9';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    const dialog = await screen.findByRole('dialog', { name: '评论 · 需求说明.md' });
    expect(await within(dialog).findByText('@李雷')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
