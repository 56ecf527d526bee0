// @vitest-environment jsdom
// @vitest-environment-options { "url": "http://127.0.0.1:17321/harbex/" }

// The deep link saved before a sign-in through the authorisation page comes back when the
// wide-screen module is first evaluated, before anything renders.

import { expect, it, vi } from 'vitest';
import { RETURN_HASH_KEY } from '@harbex/core';

vi.mock('../src/pc/AppShell', () => ({ AppShell: () => null }));

it('restores the saved hash when the wide-screen module loads', async () => {
  sessionStorage.setItem(RETURN_HASH_KEY, '#/node/9');
  expect(location.hash).toBe('');
  await import('../src/pc/App');
  expect(location.hash).toBe('#/node/9');
  expect(sessionStorage.getItem(RETURN_HASH_KEY)).toBeNull();
});
