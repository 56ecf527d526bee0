import { describe, expect, it, vi } from 'vitest';
import { ApiError, NetworkError, OfficeLeaving, officeSaveFailureText, type LeaveState } from '../../src';

const REFUSAL = () => new ApiError('文档服务暂时无法保存', 10900, 500);

// A rule whose saves answer as the test says: each call takes the next answer, the last one stays.
function leaving(...answers: ('ok' | 'refuse' | 'hold')[]) {
  const held: { resolve: () => void; reject: (e: Error) => void }[] = [];
  const save = vi.fn<(leaving: boolean) => Promise<unknown>>(() => {
    const answer = answers.length > 1 ? answers.shift()! : answers[0]!;
    if (answer === 'ok') return Promise.resolve({ saved: true });
    if (answer === 'refuse') return Promise.reject(REFUSAL());
    return new Promise((resolve, reject) => held.push({ resolve: () => resolve({ saved: true }), reject }));
  });
  const states: [LeaveState, string | null][] = [];
  const hooks = { save, leave: vi.fn(), changed: vi.fn((state: LeaveState, text: string | null) => void states.push([state, text])), told: vi.fn() };
  return { rule: new OfficeLeaving(hooks), hooks, states, held };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('leaving an Office editor', () => {
  it.each([
    ['taken', 'ok', []],
    ['refused', 'refuse', [['保存失败：文档服务暂时无法保存']]],
  ] as const)('with nothing edited it goes at once; a save %s is only told', async (_, answer, told) => {
    const { rule, hooks } = leaving(answer);
    rule.request();
    expect(hooks.leave).toHaveBeenCalledTimes(1);
    expect(hooks.save).toHaveBeenCalledTimes(1);
    await settle();
    expect(hooks.told.mock.calls).toEqual(told);
    rule.request();
    await rule.finish();
    expect(hooks.save).toHaveBeenCalledTimes(1);
  });

  it('with edits it goes once the save is taken, and every way out meanwhile sends nothing more', async () => {
    const { rule, hooks, held } = leaving('hold');
    rule.noteEdit();
    rule.request();
    rule.request();
    expect(rule.current).toBe('saving');
    expect(hooks.leave).not.toHaveBeenCalled();
    held[0]!.resolve();
    await settle();
    expect(hooks.leave).toHaveBeenCalledTimes(1);
    expect(hooks.save).toHaveBeenCalledTimes(1);
    expect(rule.edited).toBe(false);
  });

  it('with edits a refused save keeps it open with the reason; 重试保存 saves again and goes when taken', async () => {
    const { rule, hooks, states } = leaving('refuse', 'ok');
    rule.noteEdit();
    rule.request();
    await settle();
    expect(states.at(-1)).toEqual(['refused', '保存失败：文档服务暂时无法保存']);
    expect(hooks.leave).not.toHaveBeenCalled();
    expect(hooks.told).not.toHaveBeenCalled();
    rule.request();
    await settle();
    expect(hooks.save).toHaveBeenCalledTimes(2);
    expect(hooks.leave).toHaveBeenCalledTimes(1);
  });

  it('with edits and a refused save, 不保存，直接关闭 goes without another save', async () => {
    const { rule, hooks } = leaving('refuse');
    rule.noteEdit();
    rule.closeUnsaved();
    expect(hooks.leave).not.toHaveBeenCalled();
    rule.request();
    await settle();
    rule.closeUnsaved();
    expect(hooks.leave).toHaveBeenCalledTimes(1);
    await rule.finish();
    expect(hooks.save).toHaveBeenCalledTimes(1);
  });

  it('an edit made while a save is under way is not counted as saved by it', async () => {
    const { rule, held } = leaving('hold');
    rule.noteEdit();
    void rule.quit();
    rule.noteEdit();
    held[0]!.resolve();
    await settle();
    expect(rule.edited).toBe(true);
  });

  it('the shell quitting waits for the one save, refused or not, and asks nothing', async () => {
    const { rule, hooks, held } = leaving('hold');
    rule.noteEdit();
    let done = false;
    void rule.quit().then(() => (done = true));
    void rule.quit();
    await settle();
    expect(done).toBe(false);
    held[0]!.reject(REFUSAL());
    await settle();
    expect(done).toBe(true);
    expect(hooks.save).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['open', [] as string[], 1],
    ['refused', ['edit', 'request'], 2],
    ['given up', ['edit', 'request', 'closeUnsaved'], 1],
  ])('taken away while %s, it saves unless the user gave the edits up; a refusal then is told', async (_, steps, saves) => {
    const { rule, hooks } = leaving('refuse');
    for (const step of steps) {
      if (step === 'edit') rule.noteEdit();
      if (step === 'request') rule.request();
      if (step === 'closeUnsaved') rule.closeUnsaved();
      await settle();
    }
    await rule.finish();
    await settle();
    expect(hooks.save).toHaveBeenCalledTimes(saves);
    expect(hooks.told).toHaveBeenCalledTimes(saves === 2 || steps.length === 0 ? 1 : 0);
  });

  it('the page going sends the save as it goes, unless one is under way', () => {
    const { rule, hooks } = leaving('hold');
    rule.pageGone();
    rule.pageGone();
    expect(hooks.save.mock.calls).toEqual([[true]]);
  });

  it.each([
    [new ApiError('登录已过期', 10001, 401), '保存失败：登录已过期'],
    [new NetworkError(), '保存失败：网络连接失败，请检查网络后重试'],
    [new ApiError('', 0, 502), '保存失败：未知错误'],
  ])('a refusal reads %s as %s', (error, text) => {
    expect(officeSaveFailureText(error)).toBe(text);
  });
});
