// @vitest-environment jsdom
import { useEffect, useRef, useState } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { backTopLayer } from '../src/dialogFocus';
import { Modal } from '../src/Modal';
import { ModalLayer } from '../src/ModalLayer';
import { MoreMenu } from '../src/MoreMenu';

afterEach(cleanup);

/** A page with a button that opens a dialog holding a field that focuses itself. */
function NamingPage() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        新建文件夹
      </button>
      {open && (
        <Modal title="新建文件夹" onClose={() => setOpen(false)}>
          <input aria-label="文件夹名称" autoFocus />
        </Modal>
      )}
    </>
  );
}

/** A menu whose entry opens a dialog, as the row's 更多 opens 分享. */
function MenuPage() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <MoreMenu
        items={[
          { key: 'star', label: '收藏', onSelect: () => undefined },
          { key: 'share', label: '分享', onSelect: () => setOpen(true) },
        ]}
      />
      <button type="button">后面的按钮</button>
      {open && (
        <Modal title="分享" onClose={() => setOpen(false)}>
          <button type="button">复制链接</button>
        </Modal>
      )}
    </>
  );
}

/** A pane whose button opens a dialog and closes the pane, handing the focus to the row first, as
 *  the preview's 在线编辑 does. */
function PanePage() {
  const [pane, setPane] = useState(true);
  const [open, setOpen] = useState(false);
  const row = useRef<HTMLDivElement>(null);
  return (
    <>
      <div ref={row} tabIndex={0}>
        报告.docx
      </div>
      {pane && <HandingPane row={row} onOpen={() => (setPane(false), setOpen(true))} />}
      {open && (
        <ModalLayer aria-label="在线编辑" onClose={() => setOpen(false)}>
          <button type="button">关闭</button>
        </ModalLayer>
      )}
    </>
  );
}

function HandingPane({ row, onOpen }: { row: React.RefObject<HTMLDivElement>; onOpen: () => void }) {
  useEffect(() => () => row.current?.focus(), [row]);
  return (
    <button type="button" onClick={onOpen}>
      在线编辑
    </button>
  );
}

/** Two layers stacked, the upper one closing only through a step back set aside. */
function Stacked({ upperClosable = true }: { upperClosable?: boolean }) {
  const [lower, setLower] = useState(true);
  const [upper, setUpper] = useState(true);
  const [aside, setAside] = useState(false);
  return (
    <>
      {lower && <ModalLayer aria-label="下层" onClose={() => setLower(false)} />}
      {upper && !aside && <ModalLayer aria-label="上层" onClose={upperClosable ? () => setUpper(false) : undefined} onBack={upperClosable ? () => setAside(true) : undefined} />}
      {aside && <output>已放下</output>}
    </>
  );
}

describe('the modal layer', () => {
  it('gives the focus back to the opener even when a field of the dialog focused itself', () => {
    render(<NamingPage />);
    const opener = screen.getByRole('button', { name: '新建文件夹' });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('文件夹名称'));
    fireEvent.keyDown(screen.getByLabelText('文件夹名称'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('gives the focus to where a pane that went with the opener handed it', () => {
    render(<PanePage />);
    const opener = screen.getByRole('button', { name: '在线编辑' });
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByRole('dialog', { name: '在线编辑' }).contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByText('报告.docx'));
  });

  it('a key pressed while the focus fell outside (on the body) still reaches the top layer: Tab comes back in, Escape closes', () => {
    render(<NamingPage />);
    fireEvent.click(screen.getByRole('button', { name: '新建文件夹' }));
    const dialog = screen.getByRole('dialog', { name: '新建文件夹' });
    (document.activeElement as HTMLElement).blur();
    expect(document.activeElement).toBe(document.body);
    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a step back closes the topmost layer first (its own back step when it has one), then the next, then answers no layer', () => {
    render(<Stacked />);
    act(() => void expect(backTopLayer()).toBe(true));
    expect(screen.queryByRole('dialog', { name: '上层' })).toBeNull();
    expect(screen.getByText('已放下')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: '下层' })).toBeTruthy();
    act(() => void expect(backTopLayer()).toBe(true));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(backTopLayer()).toBe(false);
  });

  it('a layer that cannot close holds the step back, so nothing under it moves', () => {
    render(<Stacked upperClosable={false} />);
    act(() => void expect(backTopLayer()).toBe(true));
    expect(screen.getAllByRole('dialog').map((d) => d.getAttribute('aria-label'))).toEqual(['下层', '上层']);
  });
});

describe('the 更多 menu', () => {
  it('takes the focus on opening, moves with the arrows, and Tab closes it with the focus on its button', () => {
    render(<MenuPage />);
    const button = screen.getByRole('button', { name: '更多' });
    button.focus();
    fireEvent.click(button);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: '收藏' }));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: '分享' }));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: '收藏' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it('a dialog opened from an entry gives the focus back to the menu button, not to the page', () => {
    render(<MenuPage />);
    const button = screen.getByRole('button', { name: '更多' });
    button.focus();
    fireEvent.click(button);
    fireEvent.click(screen.getByRole('menuitem', { name: '分享' }));
    const dialog = screen.getByRole('dialog', { name: '分享' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
