// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AiTurn } from '@harbex/core';
import type { AskApi } from '../../../src/app/ask/useAsk';
import { AskPane } from '../../../src/mobile/pages/ask/AskPane';
import { cite, deferred, fakeAskApi as fakeApi, turn } from '../../support/ask';
import { renderMobile } from '../../support/mobile';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function mount(api: AskApi, active = true) {
  const onInputFocus = vi.fn();
  const view = renderMobile(<AskPane active={active} onInputFocus={onInputFocus} api={api} />, { me: { ai_qa: 'enabled' } });
  return { ...view, onInputFocus };
}

async function ask(text: string) {
  fireEvent.change(screen.getByLabelText('提问'), { target: { value: text } });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: '发送' })));
}

/** Lets the typing effect reveal the whole answer. */
async function typeOut() {
  await act(async () => vi.advanceTimersByTime(5000));
}

describe('the ask pane', () => {
  it('shows only 知识库未开启 when the user has no assistant, and asks nothing', () => {
    const api = fakeApi();
    renderMobile(<AskPane active onInputFocus={vi.fn()} api={api} />, { me: { ai_qa: 'missing' } });
    expect(screen.getByText('知识库未开启')).toBeTruthy();
    expect(api.list).not.toHaveBeenCalled();
  });

  it.each([
    ['two files', [cite('1', '考勤.md'), cite('2', '手册.md', { locator_text: '第1-3行' })], ['1', '2'], ['1 《考勤.md》 第3行', '2 《手册.md》']],
    ['one file', [cite('1', '考勤.md'), cite('1', '考勤.md', { locator_text: '第9行' })], [], ['《考勤.md》 第3行', '《考勤.md》 第9行']],
  ])('citations from %s', async (_, citations, marks, sources) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const api = fakeApi();
    api.create.mockResolvedValueOnce(turn('c1', '几点上班', '九点上班 [1]，周五早退 [2]。[3]', citations));
    const { container } = mount(api);
    await ask('几点上班');
    await typeOut();
    const answer = container.querySelector('.m-ask-a')!;
    expect([...answer.querySelectorAll('sup.ask-ref')].map((s) => s.textContent)).toEqual(marks);
    // A number with no citation stays as written.
    expect(answer.textContent).toContain('[3]');
    expect(answer.textContent?.includes('[1]')).toBe(false);
    expect([...answer.querySelectorAll('.m-ask-source')].map((b) => b.textContent)).toEqual(sources);
  });

  it('a reply awaited while the user opened another conversation never lands in that thread', async () => {
    const conversations = [
      { id: 'c1', title: '考勤' },
      { id: 'c2', title: '报销' },
    ];
    const threads = {
      c1: [
        { id: 'q1', role: 'user' as const, content: '考勤制度' },
        { id: 'a1', role: 'assistant' as const, content: '九点上班' },
      ],
      c2: [
        { id: 'q2', role: 'user' as const, content: '报销流程' },
        { id: 'a2', role: 'assistant' as const, content: '先填单' },
      ],
    };
    const api = fakeApi(conversations, threads);
    const late = deferred<AiTurn>();
    api.ask.mockReturnValueOnce(late.promise);
    const { container } = mount(api);
    await screen.findByText('九点上班');
    await ask('迟到怎么办');
    expect(screen.getByText('正在查找文档')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '会话' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '报销' })));
    await screen.findByText('先填单');
    await act(async () => late.resolve(turn('c1', '迟到怎么办', '扣半天')));
    const shown = () => [...container.querySelectorAll('[data-message-id]')].map((m) => m.textContent);
    expect(shown().join('|')).not.toContain('扣半天');
    expect(shown().join('|')).not.toContain('迟到怎么办');
    expect(container.querySelectorAll('[data-message-id]')).toHaveLength(2);
    // The list still learns of the answered conversation: it moves to the top.
    fireEvent.click(screen.getByRole('button', { name: '会话' }));
    const names = [...container.querySelectorAll('.m-ask-conversation')].map((b) => b.textContent);
    expect(names[0]).toBe('迟到怎么办');
  });

  it('asking and then closing the overlay marks the AI button busy, then done; reopening clears it', async () => {
    const api = fakeApi();
    const late = deferred<AiTurn>();
    api.create.mockReturnValueOnce(late.promise);
    const { api: mobile, rerender, onInputFocus } = mount(api);
    await waitFor(() => expect(mobile.setAskMark).toHaveBeenCalledWith('idle'));
    await ask('年假几天');
    expect(mobile.setAskMark).toHaveBeenLastCalledWith('busy');
    rerender(<AskPane active={false} onInputFocus={onInputFocus} api={api} />);
    await act(async () => late.resolve(turn('c1', '年假几天', '五天')));
    expect(mobile.setAskMark).toHaveBeenLastCalledWith('done');
    rerender(<AskPane active onInputFocus={onInputFocus} api={api} />);
    expect(mobile.setAskMark).toHaveBeenLastCalledWith('idle');
  });

  it('the last chosen scope stays; the question is asked in that one scope', async () => {
    const api = fakeApi();
    mount(api);
    await screen.findByRole('button', { name: '快速问答' });
    fireEvent.click(screen.getByRole('button', { name: '范围 · 全部' }));
    const sheet = screen.getByRole('dialog', { name: '提问范围' });
    fireEvent.click(within(sheet).getByRole('checkbox', { name: /团队公共空间/ }));
    fireEvent.click(within(sheet).getByRole('checkbox', { name: /我的文件/ }));
    fireEvent.click(within(sheet).getByRole('checkbox', { name: /协作/ }));
    expect(within(sheet).getByRole('checkbox', { name: /协作/ }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('button', { name: '范围 · 协作' })).toBeTruthy();
    await ask('谁在协作');
    expect(api.create).toHaveBeenCalledWith('谁在协作', 'collab', 'm1');
  });

  it('focus is reported at once, its loss 120 ms late', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const { onInputFocus } = mount(fakeApi());
    const input = screen.getByLabelText('提问');
    fireEvent.focus(input);
    expect(onInputFocus).toHaveBeenLastCalledWith(true);
    fireEvent.blur(input);
    act(() => vi.advanceTimersByTime(119));
    expect(onInputFocus).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1));
    expect(onInputFocus).toHaveBeenLastCalledWith(false);
  });
});
