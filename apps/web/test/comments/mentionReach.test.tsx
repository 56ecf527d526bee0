// @vitest-environment jsdom

// Whom a mention can reach: the people who can still see the file; when that list cannot be read
// nobody is left out (the service refuses a mention it will not deliver).

import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { blindMentionText, useMentionReach } from '../../src/app/comments/useMentionReach';

const picked = [
  { id: '2', name: '李雷' },
  { id: '5', name: '赵敏' },
];

describe('useMentionReach', () => {
  it('leaves out the people who cannot see the file and names them', async () => {
    const api = { urgeCandidates: async () => ({ list: [{ user_id: '2', name: '李雷' }] }) };
    const { result } = renderHook(() => useMentionReach('9', api));
    await waitFor(() => expect(result.current.split(picked).blind).toHaveLength(1));
    expect(result.current.split(picked)).toEqual({ reachable: [picked[0]], blind: [picked[1]] });
    expect(blindMentionText([picked[1]])).toBe('「赵敏」看不到这份文件，@ 了也打不开');
  });

  it('keeps everybody when the list could not be read', async () => {
    const api = { urgeCandidates: () => Promise.reject(new Error('接口不可用')) };
    const { result } = renderHook(() => useMentionReach('9', api));
    // The refusal has been handled once the effect's promise settled.
    await act(async () => undefined);
    expect(result.current.split(picked)).toEqual({ reachable: picked, blind: [] });
  });
});
