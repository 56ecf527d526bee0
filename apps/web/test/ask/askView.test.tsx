// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TIMEOUT_MESSAGE, type AiTurn } from '@harbex/core';
import { scopeButtonLabel, scopeParam, type AskScopeId } from '../../src/app/ask/askScopes';
import { AskView } from '../../src/pc/pages/ask/AskView';
import { cite, deferred, fakeAskApi as fakeApi, turn } from '../support/ask';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setup(api = fakeApi()) {
  const onToast = vi.fn();
  const onOpenNode = vi.fn();
  const onBusyChange = vi.fn();
  render(<AskView api={api} onToast={onToast} onOpenNode={onOpenNode} onBusyChange={onBusyChange} />);
  return { api, onToast, onOpenNode, onBusyChange };
}

const composer = () => screen.getByRole('textbox', { name: '问题' }) as HTMLTextAreaElement;
const sendButton = () => screen.getByRole('button', { name: '发送' }) as HTMLButtonElement;
const askNow = (text: string) => {
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: 'Enter' });
};
const listTitles = () => within(screen.getByRole('complementary', { name: '会话列表' })).queryAllByRole('listitem').map((li) => li.textContent?.replace('×', ''));

describe('scopes', () => {
  it.each<[AskScopeId[], string, string]>([
    [['public', 'personal', 'collab'], 'all', '范围 3'],
    [['collab', 'public'], 'public,collab', '范围 2'],
    [['personal'], 'personal', '我的文件'],
    [[], '', '范围'],
  ])('%j sends %s and reads %s', (ids, param, label) => {
    expect(scopeParam(new Set(ids))).toBe(param);
    expect(scopeButtonLabel(new Set(ids))).toBe(label);
  });

  it('sends the ticked scopes in the fixed order, and nothing without a scope', async () => {
    const { api } = setup();
    await screen.findByRole('button', { name: /^对话模型 / });
    fireEvent.click(screen.getByRole('button', { name: '范围 3' }));
    const group = screen.getByRole('group', { name: '检索范围' });
    fireEvent.click(within(group).getByLabelText('我的文件'));
    askNow('考勤');
    await waitFor(() => expect(api.create).toHaveBeenCalledWith('考勤', 'public,collab', 'm1'));

    fireEvent.click(screen.getByRole('button', { name: '范围 2' }));
    fireEvent.click(within(screen.getByRole('group', { name: '检索范围' })).getByLabelText('团队公共空间'));
    fireEvent.click(within(screen.getByRole('group', { name: '检索范围' })).getByLabelText('协作'));
    fireEvent.change(composer(), { target: { value: '还有吗' } });
    expect(sendButton().disabled).toBe(true);
  });
});

describe('asking', () => {
  it('puts a first question\'s new conversation at the top, types the answer in, then shows numbered sources', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const api = fakeApi([{ id: 'old', title: '旧对话' }], { old: [] });
    api.create.mockImplementation(async (q: string) => turn('c-new', q, '见 [1] 与 [2]。', [cite('f1', '考勤.md'), cite('f2', '手册.md')]));
    const { onOpenNode, onBusyChange } = setup(api);
    await waitFor(() => expect(api.get).toHaveBeenCalledWith('old'));
    fireEvent.click(screen.getByRole('button', { name: '新对话' }));
    askNow('考勤制度');
    await waitFor(() => expect(listTitles()).toEqual(['考勤制度', '旧对话']));
    expect(onBusyChange).toHaveBeenCalledWith(true);
    await waitFor(() => expect(onBusyChange).toHaveBeenLastCalledWith(false));
    expect(screen.queryByText('来源')).toBeNull();
    act(() => void vi.advanceTimersByTime(16 * 12));
    const sources = await screen.findByText('来源');
    const buttons = within(sources.parentElement!).getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(['1 《考勤.md》 第3行', '2 《手册.md》 第3行']);
    expect(buttons[0].title).toBe('第3行 上班时间为九点');
    fireEvent.click(document.querySelector('.ask-ref[data-node="f2"]')!);
    fireEvent.click(buttons[0]);
    expect(onOpenNode.mock.calls).toEqual([['f2'], ['f1']]);
  });

  it('shows no markers or numbers for an answer citing one file', async () => {
    const api = fakeApi();
    api.create.mockImplementation(async (q: string) => turn('c1', q, '见 [1]。', [cite('f1', '考勤.md'), cite('f1', '考勤.md')]));
    vi.useFakeTimers({ shouldAdvanceTime: true });
    setup(api);
    askNow('考勤');
    await waitFor(() => expect(document.querySelector('.ask-answer')).not.toBeNull());
    act(() => void vi.advanceTimersByTime(16 * 10));
    const sources = await screen.findByText('来源');
    expect(within(sources.parentElement!).getAllByRole('button')[0].textContent).toBe('《考勤.md》 第3行');
    expect(document.querySelector('.ask-ref')).toBeNull();
  });

  it('keeps an open code fence plain text while typing', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const api = fakeApi();
    api.create.mockImplementation(async (q: string) => turn('c1', q, '```\ncode\n```\n'));
    setup(api);
    askNow('代码');
    await waitFor(() => expect(document.querySelector('.ask-live')).not.toBeNull());
    act(() => void vi.advanceTimersByTime(16 * 8));
    expect(document.querySelector('.ask-md pre')).toBeNull();
    expect(document.querySelector('.ask-live')?.textContent).toMatch(/^```\ncode/);
    act(() => void vi.advanceTimersByTime(16 * 6));
    expect(document.querySelector('.ask-md pre')?.textContent).toContain('code');
  });

  it('turns a timeout into a failed answer that can be resent, deleting the stored question first', async () => {
    const api = fakeApi([{ id: 'c1', title: '考勤' }], { c1: [{ id: 'q0', role: 'user', content: '旧问题' }, { id: 'a0', role: 'assistant', content: '旧答' }] });
    api.ask.mockRejectedValueOnce(new Error(TIMEOUT_MESSAGE));
    setup(api);
    await screen.findByText('旧问题');
    askNow('考勤制度');
    expect(await screen.findByText(TIMEOUT_MESSAGE)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '重新发送' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: '重新发送' })).getByRole('button', { name: '重新发送' }));
    await waitFor(() => expect(api.ask).toHaveBeenCalledTimes(2));
    // The failed question was only local: nothing to delete on the service.
    expect(api.removeMessage).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByText(TIMEOUT_MESSAGE)).toBeNull());
    const questions = [...document.querySelectorAll('.ask-question .ask-bubble')].map((b) => b.textContent);
    expect(questions).toEqual(['旧问题', '考勤制度']);
  });

  it('resending a stored question deletes it on the service and appends the new turn at the end', async () => {
    const api = fakeApi([{ id: 'c1', title: '考勤' }], {
      c1: [
        { id: 'q0', role: 'user', content: '考勤' },
        { id: 'a0', role: 'assistant', content: '没有在你可访问的文档里找到依据，无法回答。' },
        { id: 'q1', role: 'user', content: '下一题' },
        { id: 'a1', role: 'assistant', content: '答' },
      ],
    });
    setup(api);
    await screen.findByText('下一题');
    fireEvent.click(screen.getByRole('button', { name: '重新发送' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: '重新发送' })).getByRole('button', { name: '重新发送' }));
    await waitFor(() => expect(api.ask).toHaveBeenCalledWith('c1', '考勤', 'all', 'm1'));
    expect(api.removeMessage).toHaveBeenCalledWith('c1', 'q0');
    await waitFor(() => expect([...document.querySelectorAll('.ask-question .ask-bubble')].map((b) => b.textContent)).toEqual(['下一题', '考勤']));
  });
});

describe('switching while an answer is awaited', () => {
  it('lands a late reply in the list only, never in the thread opened meanwhile', async () => {
    const reply = deferred<AiTurn>();
    const api = fakeApi([{ id: 'c2', title: '别的对话' }], { c2: [{ id: 'x', role: 'user', content: '别的问题' }] });
    api.create.mockReturnValueOnce(reply.promise);
    setup(api);
    await screen.findByText('别的问题');
    fireEvent.click(screen.getByRole('button', { name: '新对话' }));
    askNow('考勤制度');
    await screen.findByText('正在查找文档');
    fireEvent.click(screen.getByRole('button', { name: '别的对话' }));
    await screen.findByText('别的问题');
    await act(async () => reply.resolve(turn('c-new', '考勤制度', '迟到的回答')));
    await waitFor(() => expect(listTitles()).toEqual(['考勤制度', '别的对话']));
    expect(screen.queryByText('迟到的回答')).toBeNull();
    expect(screen.getByText('别的问题')).toBeTruthy();
    // The next question goes to the conversation on screen, not the one of the late reply.
    askNow('追问');
    await waitFor(() => expect(api.ask).toHaveBeenCalledWith('c2', '追问', 'all', 'm1'));
  });

  it('keeps the thread and its conversation when opening another fails', async () => {
    const api = fakeApi(
      [
        { id: 'c1', title: '第一个' },
        { id: 'c2', title: '第二个' },
      ],
      { c1: [{ id: 'q1', role: 'user', content: '第一个的问题' }] },
    );
    const { onToast } = setup(api);
    await screen.findByText('第一个的问题');
    api.get.mockRejectedValueOnce(new Error('对话不存在'));
    fireEvent.click(screen.getByRole('button', { name: '第二个' }));
    await waitFor(() => expect(onToast).toHaveBeenCalledWith('对话不存在', 'err'));
    askNow('继续');
    await waitFor(() => expect(api.ask).toHaveBeenCalledWith('c1', '继续', 'all', 'm1'));
  });
});

describe('deleting', () => {
  it('deletes a turn and a conversation after their confirmations', async () => {
    const api = fakeApi([{ id: 'c1', title: '考勤' }], { c1: [{ id: 'q1', role: 'user', content: '问题一' }, { id: 'a1', role: 'assistant', content: '回答一' }] });
    setup(api);
    await screen.findByText('问题一');
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: '删除这条问答' })).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(screen.queryByText('回答一')).toBeNull());
    expect(api.removeMessage).toHaveBeenCalledWith('c1', 'q1');
    fireEvent.click(screen.getByRole('button', { name: '删除对话' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: '删除对话' })).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(listTitles()).toEqual([]));
    expect(screen.getByText('向知识库提问')).toBeTruthy();
  });
});
