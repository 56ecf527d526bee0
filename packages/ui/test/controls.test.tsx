// @vitest-environment jsdom
import { useState } from 'react';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Breadcrumb } from '../src/Breadcrumb';
import { ConfirmDialog } from '../src/ConfirmDialog';
import { Modal } from '../src/Modal';
import { OtpInput } from '../src/OtpInput';
import { passwordChecks } from '../src/passwordChecks';
import { Select } from '../src/Select';
import { Switch } from '../src/Switch';

afterEach(cleanup);

describe('passwordChecks', () => {
  it.each([
    ['', [false, false, false]],
    ['abcdefgh', [true, true, false]],
    ['12345678', [true, false, true]],
    ['a1', [false, true, true]],
    ['密码密码密码密码1', [true, false, true]],
    ['Passw0rd', [true, true, true]],
  ])('%s', (pw, flags) => {
    const checks = passwordChecks(pw);
    expect(checks.map((c) => c.label)).toEqual(['至少 8 位', '包含字母', '包含数字']);
    expect(checks.map((c) => c.pass)).toEqual(flags);
  });
});

function Otp({ initial = '' }: { initial?: string }) {
  const [v, setV] = useState(initial);
  return (
    <>
      <OtpInput value={v} onChange={setV} />
      <output data-testid="code">{v}</output>
    </>
  );
}
const box = (n: number) => screen.getByLabelText(`验证码第 ${n} 位`) as HTMLInputElement;
const code = () => screen.getByTestId('code').textContent;
const paste = (el: HTMLElement, text: string) =>
  fireEvent.paste(el, { clipboardData: { getData: () => text } });

describe('OtpInput', () => {
  it('takes the digits of a paste into the first box', () => {
    render(<Otp />);
    paste(box(1), '12-34 56');
    expect(code()).toBe('123456');
    expect(document.activeElement).toBe(box(6));
  });

  it('replaces this box and everything after it with pasted digits, and ignores text without digits', () => {
    render(<Otp initial="987654" />);
    paste(box(3), '1 2');
    expect(code()).toBe('9812');
    paste(box(2), 'abc');
    expect(code()).toBe('9812');
  });

  it('moves on after a typed digit, closes the gap when a box is cleared, and steps back on Backspace', () => {
    render(<Otp />);
    fireEvent.change(box(1), { target: { value: '4' } });
    expect(document.activeElement).toBe(box(2));
    fireEvent.change(box(2), { target: { value: 'x' } });
    expect(code()).toBe('4');
    fireEvent.change(box(2), { target: { value: '2' } });
    fireEvent.change(box(3), { target: { value: '7' } });
    expect(code()).toBe('427');
    fireEvent.change(box(2), { target: { value: '' } });
    expect(code()).toBe('47');
    box(3).focus();
    fireEvent.keyDown(box(3), { key: 'Backspace' });
    expect(code()).toBe('4');
    expect(document.activeElement).toBe(box(2));
    fireEvent.keyDown(box(2), { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(box(1));
  });

  it('lets Tab walk the boxes of an empty code; only a press past the end lands on the first empty box', () => {
    render(<Otp />);
    box(2).focus();
    expect(document.activeElement).toBe(box(2));
    fireEvent.change(box(2), { target: { value: '8' } });
    expect(code()).toBe('8');
    expect(document.activeElement).toBe(box(2));
    fireEvent.pointerDown(box(5));
    box(5).focus();
    expect(document.activeElement).toBe(box(2));
  });

  it('fills from a box with several typed digits, as one-time-code completion does', () => {
    render(<Otp initial="1" />);
    fireEvent.change(box(1), { target: { value: '5566778' } });
    expect(code()).toBe('556677');
    expect(document.activeElement).toBe(box(6));
  });

  it('keeps the new digit when one is typed into a filled box', () => {
    render(<Otp initial="12" />);
    fireEvent.change(box(1), { target: { value: '19' } });
    expect(code()).toBe('92');
  });
});

describe('Modal and ConfirmDialog', () => {
  it('closes a modal by its mask and close button, never by a click inside', () => {
    const onClose = vi.fn();
    render(
      <Modal title="新建文件夹" onClose={onClose} footer={<button>保存</button>}>
        <p>正文</p>
      </Modal>,
    );
    fireEvent.click(screen.getByText('正文'));
    expect(onClose).not.toHaveBeenCalled();
    pressAndRelease(document.querySelector('.modal-mask')!);
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(screen.getByTitle('新建文件夹')).toBeTruthy();
  });

  it('stays open after a drag from inside the dialog that ends on the mask', () => {
    const onClose = vi.fn();
    render(
      <Modal title="上传" onClose={onClose}>
        <p>正文</p>
      </Modal>,
    );
    // The browser sends the click to the element both ends share: the mask.
    fireEvent.mouseDown(screen.getByText('正文'));
    fireEvent.click(document.querySelector('.modal-mask')!);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('takes the focus when it opens, keeps Tab inside, closes on Escape and gives the focus back', async () => {
    const user = userEvent.setup();
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            打开
          </button>
          <button type="button">页面上的按钮</button>
          {open && (
            <Modal title="新建文件夹" onClose={() => setOpen(false)} footer={<button type="button">保存</button>}>
              <input aria-label="名称" />
            </Modal>
          )}
        </>
      );
    }
    render(<Opener />);
    const opener = screen.getByRole('button', { name: '打开' });
    await user.click(opener);
    const dialog = screen.getByRole('dialog', { name: '新建文件夹' });
    expect(document.activeElement).toBe(dialog);
    const visited: string[] = [];
    for (let i = 0; i < 4; i += 1) {
      await user.tab();
      expect(dialog.contains(document.activeElement)).toBe(true);
      visited.push(document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');
    }
    expect(visited).toEqual(['关闭', '名称', '保存', '关闭']);
    await user.tab({ shift: true });
    expect(document.activeElement?.textContent).toBe('保存');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('ignores Escape when it cannot be closed, and lets a menu inside take Escape first', async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    const { rerender } = render(
      <Modal title="绑定邮箱" onClose={onClose} closable={false}>
        <input aria-label="邮箱" autoFocus />
      </Modal>,
    );
    expect(document.activeElement).toBe(screen.getByLabelText('邮箱'));
    await user.keyboard('{Escape}');
    expect(onClose).not.toHaveBeenCalled();
    rerender(
      <Modal title="绑定邮箱" onClose={onClose}>
        <Select ariaLabel="范围" value="a" onChange={() => {}} options={[{ value: 'a', label: '全部' }, { value: 'b', label: '我的' }]} />
      </Modal>,
    );
    await user.click(screen.getByRole('button', { name: /^范围 / }));
    expect(screen.getByRole('listbox')).toBeTruthy();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps a modal without mask closing or close button open', () => {
    const onClose = vi.fn();
    render(<Modal title="绑定邮箱" onClose={onClose} maskClosable={false} closable={false} raised />);
    fireEvent.click(document.querySelector('.modal-mask')!);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
    expect(document.querySelector('.modal-mask.raised')).toBeTruthy();
  });

  it('confirms with the danger button and cancels with cancel, close, but not the mask', () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<ConfirmDialog title="删除文件" description="文件会移到回收站，仍占用空间。" danger onConfirm={onConfirm} onCancel={onCancel} />);
    fireEvent.click(document.querySelector('.modal-mask')!);
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
    const ok = screen.getByRole('button', { name: '确定' });
    expect(ok.className).toBe('btn danger');
    fireEvent.click(ok);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});

describe('Switch, Select and Breadcrumb', () => {
  it('switch reports the opposite value', () => {
    const onChange = vi.fn();
    render(<Switch checked label="侧边栏" onChange={onChange} />);
    const sw = screen.getByRole('switch', { name: '侧边栏' });
    expect(sw.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith(false);
  });

  it('select shows 请选择 without a match, lists options with their state and closes on a choice or Escape', () => {
    const onChange = vi.fn();
    const opts = [
      { value: 'name', label: '按名称' },
      { value: 'mtime', label: '按时间' },
    ];
    const { rerender } = render(<Select value="size" options={opts} onChange={onChange} ariaLabel="排序" />);
    const btn = screen.getByRole('button', { name: /^排序 / });
    expect(btn.textContent).toBe('请选择');
    rerender(<Select value="mtime" options={opts} onChange={onChange} ariaLabel="排序" />);
    fireEvent.click(btn);
    expect(screen.getByRole('option', { name: '按时间' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('option', { name: '按名称' }));
    expect(onChange).toHaveBeenCalledWith('name');
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(btn);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(btn);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('a select inside a modal draws its list in the modal, where its focus trap reaches it', () => {
    const opts = [{ value: 1, label: '仅查看' }];
    render(
      <>
        <Select value={1} options={opts} onChange={() => undefined} ariaLabel="外面" />
        <Modal title="协作者" onClose={() => undefined}>
          <Select value={1} options={opts} onChange={() => undefined} ariaLabel="里面" />
        </Modal>
      </>,
    );
    const dialog = screen.getByRole('dialog', { name: '协作者' });
    fireEvent.click(screen.getByRole('button', { name: /^外面 / }));
    expect(dialog.contains(screen.getByRole('listbox', { name: '外面' }))).toBe(false);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: /^里面 / }));
    expect(dialog.contains(screen.getByRole('listbox', { name: '里面' }))).toBe(true);
  });

  it('breadcrumb leads back through every step but the last', () => {
    const onNavigate = vi.fn();
    render(<Breadcrumb items={[{ id: '0', name: '我的文件' }, { id: '5', name: '项目' }, { id: '9', name: '2024' }]} onNavigate={onNavigate} />);
    expect(screen.getByRole('navigation').textContent).toBe('我的文件/项目/2024');
    fireEvent.click(screen.getByRole('button', { name: '项目' }));
    expect(onNavigate).toHaveBeenCalledWith('5');
    expect(screen.queryByRole('button', { name: '2024' })).toBeNull();
  });
});

function pressAndRelease(el: Element) {
  fireEvent.mouseDown(el);
  fireEvent.mouseUp(el);
  fireEvent.click(el);
}
