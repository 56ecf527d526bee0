// @vitest-environment jsdom
// Which rows a long list draws when its scrolling container has no height: a page without layout
// (this test environment, a printer) draws them all, a laid-out page whose list is hidden draws
// only its window.
import { cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useRowWindow } from '../src/filelist/rowWindow';

const ROWS = 3000;

function List({ count }: { count: number }) {
  const body = useRef<HTMLUListElement>(null);
  const win = useRowWindow(count, body, -1);
  const ids = Array.from({ length: win.end - win.start }, (_, at) => win.start + at);
  return (
    <div style={{ overflowY: 'auto' }}>
      <ul ref={body}>
        {ids.map((id) => (
          <li key={id} data-node-id={id} />
        ))}
      </ul>
    </div>
  );
}

/** The document's own height: a laid-out page has the viewport's, a page without layout none. */
function pageHeight(px: number) {
  Object.defineProperty(document.documentElement, 'clientHeight', { configurable: true, value: px });
}

afterEach(() => {
  cleanup();
  delete (document.documentElement as { clientHeight?: number }).clientHeight;
});

const drawn = () => document.querySelectorAll('[data-node-id]').length;

describe('a list whose container measures 0 px', () => {
  it.each([
    { page: 'without layout', height: 0, rows: ROWS },
    { page: 'laid out, with the list hidden', height: 844, rows: 30 },
  ])('on a page $page draws $rows of its rows', ({ height, rows }) => {
    pageHeight(height);
    render(<List count={ROWS} />);
    expect(drawn()).toBe(rows);
  });

  it('keeps its window, within the new length, when rows come or go while it is hidden', () => {
    pageHeight(844);
    const { rerender } = render(<List count={ROWS} />);
    rerender(<List count={ROWS + 500} />);
    expect(drawn()).toBe(30);
    rerender(<List count={200} />);
    expect(drawn()).toBe(30);
  });
});
