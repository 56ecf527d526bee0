// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ApiError, NetworkError } from '@harbex/core';
import { useLoader } from '../src/loading/useLoader';

afterEach(cleanup);

/** A loader whose answers the test queues; every call takes the next one. */
function scripted(answers: (string[] | Error)[]) {
  let calls = 0;
  const load = async () => {
    const next = answers[calls++];
    if (next instanceof Error) throw next;
    return next ?? [];
  };
  return { load, calls: () => calls };
}

const online = () =>
  act(async () => {
    window.dispatchEvent(new Event('online'));
  });

describe('useLoader without a connection', () => {
  it('keeps what it showed for the same inputs when a reload fails for the connection, and loads again when the connection is back', async () => {
    const s = scripted([['合同.pdf'], new NetworkError(), ['合同.pdf', '新文件.txt']]);
    const { result } = renderHook(() => useLoader(s.load, ['recent'], { initial: [] as string[] }));
    await waitFor(() => expect(result.current.data).toEqual(['合同.pdf']));
    await act(() => result.current.reload());
    expect(result.current).toMatchObject({ data: ['合同.pdf'], error: null, loading: false, current: true });
    await online();
    await waitFor(() => expect(result.current.data).toEqual(['合同.pdf', '新文件.txt']));
    expect(s.calls()).toBe(3);
    await online();
    expect(s.calls()).toBe(3);
  });

  it('shows a first load that failed for the connection as the failure, and loads it again when the connection is back', async () => {
    const s = scripted([new ApiError('无法连接云盘服务', -1, 502), ['合同.pdf']]);
    const { result } = renderHook(() => useLoader(s.load, [], { initial: [] as string[] }));
    await waitFor(() => expect(result.current.error).toBe('无法连接云盘服务'));
    await online();
    await waitFor(() => expect(result.current).toMatchObject({ data: ['合同.pdf'], error: null }));
  });

  it('leaves any other failure to the user', async () => {
    const s = scripted([['合同.pdf'], new ApiError('没有权限', 10002, 403)]);
    const { result } = renderHook(() => useLoader(s.load, [], { initial: [] as string[] }));
    await waitFor(() => expect(result.current.data).toEqual(['合同.pdf']));
    await act(() => result.current.reload());
    expect(result.current).toMatchObject({ data: [], error: '没有权限' });
    await online();
    expect(s.calls()).toBe(2);
  });
});
