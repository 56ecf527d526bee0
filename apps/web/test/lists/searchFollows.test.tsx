// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// Search in the frame (names and full text together, the newest query only) and the follows page.

import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FollowsView } from '../../src/pc/pages/follows/FollowsView';
import { fileNode, renderFrame, resetFrame } from '../support/frame';
import { fail, fakeService, ok, type Answer, type Call } from '../support/service';

afterEach(() => {
  cleanup();
  resetFrame();
});

async function search(text: string) {
  const opener = screen.queryByRole('button', { name: '搜索文件名或正文' });
  if (opener) fireEvent.click(opener);
  const box = await screen.findByRole('searchbox', { name: '搜索文件名或正文' });
  fireEvent.change(box, { target: { value: text } });
  fireEvent.submit(box.closest('form') as HTMLFormElement);
}

const hit = (id: string, name: string, highlight: string) => ({ ...fileNode(id, name), highlight });

describe('search', () => {
  it('draws highlights as text, keeps name hits when full text fails, and pages both', async () => {
    const { service } = renderFrame({
      routes: {
        'GET /search/files': ok({ list: [hit('1', '<b>报告</b>.txt', '&lt;b&gt;<em>报告</em>&lt;/b&gt;.txt')], total: 1, has_more: true }),
        'GET /search/content': fail(500, 10900, '正文检索不可用'),
      },
    });
    await search('报告');
    const em = await screen.findByText('报告', { selector: 'em.hl' });
    // The literal tags of the name are text beside the emphasised match, never markup.
    expect(em.parentElement?.textContent).toBe('<b>报告</b>.txt');
    expect(document.querySelector('.content b')).toBeNull();
    expect(screen.queryByText('正文检索不可用')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '下一页' }));
    await waitFor(() => expect(service.calls.filter((c) => c.path === '/search/files').at(-1)?.query.page).toBe('2'));
    expect(service.calls.filter((c) => c.path === '/search/content').at(-1)?.query).toMatchObject({ page: '2', page_size: '20' });
  });

  it('shows only the newest query when the first reply comes last', async () => {
    let release!: () => void;
    const late = new Promise<void>((r) => (release = r));
    const files = async (c: Call): Promise<Answer> => {
      if (c.query.q === '旧') await late;
      return ok({ list: [hit(c.query.q === '旧' ? '1' : '2', `${c.query.q}.txt`, `<em>${c.query.q}</em>.txt`)], total: 1, has_more: false });
    };
    renderFrame({
      routes: {
        'GET /search/files': files,
        'GET /search/content': (c: Call) => ok({ list: [{ node: fileNode('9', `正文${c.query.q}.md`), snippet: `……${c.query.q}……`, location: { kind: 'line', line_start: 3 } }], total: 1 }),
      },
    });
    await search('旧');
    await search('新');
    expect(await screen.findByText('第3行')).toBeTruthy();
    expect(screen.getByText('正文新.md')).toBeTruthy();
    expect(screen.getByText('正文')).toBeTruthy();
    await act(async () => release());
    expect(screen.queryByText('正文旧.md')).toBeNull();
    expect(screen.getByText('新', { selector: 'em.hl' })).toBeTruthy();
  });
});

describe('FollowsView', () => {
  it('lists follows and urges; a deleted file reads 文件已不可用 and cannot be opened; done reloads', async () => {
    let mineDone = false;
    const service = fakeService({
      'GET /follows': ok({ list: [fileNode('1', '周报.docx')], total: 1 }),
      'GET /urges': (c: Call) =>
        ok({
          list:
            c.query.role === 'received'
              ? [
                  { id: 'u1', node_id: '1', node_name: '周报.docx', note: '周五前', deadline: '2000-01-01T00:00:00Z', status: 'open', mine_done: mineDone, recipients: [{ user_id: '1', name: '演示', done: mineDone }] },
                  { id: 'u2', node_id: '', node_name: '', status: 'open', recipients: [] },
                ]
              : [],
        }),
      'POST /urges/u1/done': () => ((mineDone = true), ok(null)),
    });
    const toast = vi.fn();
    render(<FollowsView onOpen={() => undefined} onToast={toast} />);
    expect(await screen.findByText('周报.docx')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /我收到的催办/ }));
    const gone = screen.getByText('文件已不可用').closest('li') as HTMLElement;
    expect((within(gone).getByRole('button', { name: '打开' }) as HTMLButtonElement).disabled).toBe(true);
    const first = screen.getByText('周报.docx').closest('li') as HTMLElement;
    expect(within(first).getByText(/截止 .* · 已过截止 · 演示未完成/)).toBeTruthy();
    fireEvent.click(within(first).getByRole('button', { name: '我已完成' }));
    await waitFor(() => expect(screen.getByText(/ · 我已完成 · 演示已完成/)).toBeTruthy());
    expect(toast).toHaveBeenCalledWith('已完成', 'ok');
    expect(within(screen.getByText('周报.docx').closest('li') as HTMLElement).queryByRole('button', { name: '我已完成' })).toBeNull();
    expect(service.paths().filter((p) => p === 'GET /urges')).toHaveLength(4);
  });
});
