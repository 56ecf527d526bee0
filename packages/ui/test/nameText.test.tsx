// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Breadcrumb } from '../src/Breadcrumb';
import { Modal } from '../src/Modal';
import { NameText, visibleName } from '../src/nameText';
import { Toasts } from '../src/toast';
import { file, Host, rowOf } from './fixtures';

afterEach(cleanup);

describe('visibleName', () => {
  it.each([
    ['invoice\u202Efdp.exe', 'invoice⟨U+202E⟩fdp.exe'],
    ['a\u2066b\u2069c\u200Fd\u061Ce', 'a⟨U+2066⟩b⟨U+2069⟩c⟨U+200F⟩d⟨U+061C⟩e'],
    ['tab\there\nline\u0000', 'tab⟨U+0009⟩here⟨U+000A⟩line⟨U+0000⟩'],
    ['zero\u200Bwidth\uFEFF\u00AD', 'zero⟨U+200B⟩width⟨U+FEFF⟩⟨U+00AD⟩'],
    // A blank that layout or a computed name would fold or trim is a no-break space; a single
    // blank between words, joiners that shape visible text, and ordinary scripts stay as they are.
    ['季度  报告 .txt', '季度\u00a0 报告 .txt'],
    [' 前后 ', '\u00a0前后\u00a0'],
    ['a   b', 'a\u00a0\u00a0 b'],
    ['👨\u200D👩\u200D👧.png', '👨\u200D👩\u200D👧.png'],
    ['می\u200Cخواهم.md', 'می\u200Cخواهم.md'],
    ['עברית.pdf', 'עברית.pdf'],
  ])('%j is shown as %j', (name, shown) => {
    expect(visibleName(name)).toBe(shown);
  });
});

describe('drawn names', () => {
  it('isolates a name and keeps its blanks', () => {
    const { container } = render(<NameText name={'a  b\u202Ec'} />);
    const bdi = container.querySelector('bdi') as HTMLElement;
    expect(bdi.getAttribute('dir')).toBe('auto');
    expect(bdi.textContent).toBe('a\u00a0 b⟨U+202E⟩c');
    expect(bdi.className).toBe('drive-name');
  });

  it('shows the hidden characters of a name in a toast and a dialog title', () => {
    render(<Toasts items={[{ id: 1, text: '已保存「x\u202Eyz」', kind: 'ok' }]} />);
    expect(document.querySelector('.toast-text')?.textContent).toBe('已保存「x⟨U+202E⟩yz」');
    cleanup();
    render(<Modal title={'另存为「x\u202Eyz」'} onClose={() => undefined} />);
    expect(document.querySelector('.modal-title')?.textContent).toBe('另存为「x⟨U+202E⟩yz」');
  });

  it('draws list rows and crumbs by the same rule', () => {
    render(<Host nodes={[file('f', 'invoice\u202Efdp.exe')]} mode="list" />);
    expect(rowOf('f').querySelector('bdi')?.textContent).toBe('invoice⟨U+202E⟩fdp.exe');
    cleanup();
    const { container } = render(<Breadcrumb items={[{ id: '0', name: '我的文件' }, { id: '1', name: 'x\u202Eyz' }]} onNavigate={() => undefined} />);
    expect([...container.querySelectorAll('bdi')].map((b) => b.textContent)).toEqual(['我的文件', 'x⟨U+202E⟩yz']);
  });
});
