// @vitest-environment jsdom

// The system back step as the pane takes it: the innermost thing first, a folder level last,
// and at the root nothing, so that the frame may leave the page.

import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fileNode } from '../../support/frame';
import { folderNode, listing, longPress, renderPane, tap, waitRow } from './pane';

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
});

describe('back', () => {
  it('closes the sheet, then leaves selection, then goes up, then is not taken', async () => {
    const { handle } = renderPane({
      rows: [folderNode('20', '资料')],
      routes: { 'GET /nodes/20/children': listing([fileNode('21', '合同.pdf')], { folder: { perm: 31 } }) },
    });
    await waitRow('资料');
    tap('资料');
    await waitRow('合同.pdf');
    longPress('合同.pdf');
    fireEvent.click(await screen.findByRole('button', { name: '更多' }));
    await screen.findByRole('dialog', { name: '合同.pdf' });

    const back = () => {
      let taken = false;
      act(() => {
        taken = handle.current!.back();
      });
      return taken;
    };
    expect(back()).toBe(true);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '合同.pdf' })).toBeNull());
    expect(document.querySelector('.m-row.checked')).toBeTruthy();
    expect(back()).toBe(true);
    await waitFor(() => expect(document.querySelector('.m-row-check')).toBeNull());
    expect(back()).toBe(true);
    await waitRow('资料');
    expect(back()).toBe(false);
  });
});
