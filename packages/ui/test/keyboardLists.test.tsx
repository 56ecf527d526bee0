// @vitest-environment jsdom
import { useRef, useState } from 'react';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from '../src/Modal';
import { Select } from '../src/Select';
import { Sidebar } from '../src/Sidebar';

afterEach(cleanup);

const EXPIRY = [
  { value: 1, label: '1 天' },
  { value: 7, label: '7 天' },
  { value: 30, label: '30 天' },
  { value: 0, label: '永久有效' },
];

/** A share dialog with a choice list, as 分享 → 有效期 is. */
function ExpiryDialog({ onChange }: { onChange?: (v: number) => void }) {
  const [value, setValue] = useState(7);
  const [open, setOpen] = useState(true);
  return open ? (
    <Modal title="分享" onClose={() => setOpen(false)}>
      <Select
        ariaLabel="有效期"
        value={value}
        options={EXPIRY}
        onChange={(v) => {
          setValue(v);
          onChange?.(v);
        }}
      />
      <button type="button">创建链接</button>
    </Modal>
  ) : (
    <p>closed</p>
  );
}

const focusedText = () => (document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent || '').trim();

/** Renders the dialog and opens its list from the keyboard; answers the list's button. */
async function openExpiry(user: ReturnType<typeof userEvent.setup>, onChange?: (v: number) => void): Promise<HTMLElement> {
  render(<ExpiryDialog onChange={onChange} />);
  const button = screen.getByRole('button', { name: '有效期 7 天' });
  button.focus();
  await user.keyboard('{Enter}');
  await waitFor(() => expect(focusedText()).toBe('7 天'));
  return button;
}

describe('Select by keyboard', () => {
  it('opens on the chosen option inside the dialog, and picks with the arrows and Enter', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    await openExpiry(user, onChange);
    expect(screen.getByRole('dialog', { name: '分享' }).contains(document.activeElement)).toBe(true);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(onChange).toHaveBeenCalledWith(30);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '有效期 30 天' }));
  });

  it.each([
    ['{End}', '永久有效'],
    ['{Home}', '1 天'],
    ['{ArrowUp}', '1 天'],
    ['{ArrowDown}{ArrowDown}{ArrowDown}', '1 天'],
  ])('%s moves the focus to %s', async (keys, label) => {
    const user = userEvent.setup();
    await openExpiry(user);
    await user.keyboard(keys);
    expect(focusedText()).toBe(label);
  });

  it.each(['{Escape}', '{Tab}', ' '])('%s closes the list with the focus on its button and the dialog open', async (key) => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const button = await openExpiry(user, onChange);
    await user.keyboard(key);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(screen.getByRole('dialog', { name: '分享' })).toBeTruthy();
    // Space chooses the focused option, as Enter does; the others leave the value.
    expect(onChange).toHaveBeenCalledTimes(key === ' ' ? 1 : 0);
  });
});

describe('the tags pop-over by keyboard', () => {
  /** Renders the sidebar with two tags and opens the pop-over from the keyboard; answers its entry. */
  async function openTags(user: ReturnType<typeof userEvent.setup>, onOpenTag: (name: string) => void = () => undefined): Promise<HTMLElement> {
    render(
      <Sidebar
        current="files"
        onChange={() => undefined}
        quota={{ used: 0, limit: 1 }}
        formatBytes={String}
        tags={[
          { name: '合同', color: '#2B6FFF' },
          { name: '发票', color: '#34C77B' },
        ]}
        onOpenTag={onOpenTag}
        onDeleteTag={() => undefined}
        onCreateTag={() => undefined}
      />,
    );
    const entry = screen.getByRole('button', { name: '我的标签' });
    entry.focus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(focusedText()).toBe('合同'));
    return entry;
  }

  it('takes the focus on its first entry, moves with the arrows and opens a tag with the focus back on the entry', async () => {
    const user = userEvent.setup();
    const onOpenTag = vi.fn();
    const entry = await openTags(user, onOpenTag);
    await user.keyboard('{ArrowDown}');
    expect(focusedText()).toBe('从我的标签移除 合同');
    await user.keyboard('{ArrowDown}{Enter}');
    expect(onOpenTag).toHaveBeenCalledWith('发票');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(entry);
  });

  it.each(['{Escape}', '{Tab}'])('%s closes it with the focus back on 我的标签', async (key) => {
    const user = userEvent.setup();
    const entry = await openTags(user);
    await user.keyboard(key);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(entry);
  });
});

/** A button that is disabled while it works and then opens a dialog, as 保存到我的文档 does. */
function BusyOpener() {
  const [busy, setBusy] = useState(false);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  return (
    <>
      <button
        type="button"
        disabled={busy}
        onClick={(e) => {
          // A browser drops the focus to the body once the focused button is disabled; jsdom
          // keeps it, so the drop is made here.
          e.currentTarget.blur();
          setBusy(true);
          timer.current = setTimeout(() => {
            setBusy(false);
            setOpen(true);
          }, 10);
        }}
      >
        保存到我的文档
      </button>
      {open && (
        <Modal title="另存为" onClose={() => setOpen(false)}>
          <button type="button">保存到此处</button>
        </Modal>
      )}
    </>
  );
}

describe('focus back after a dialog', () => {
  it('goes to an opener that was disabled while it worked', async () => {
    const user = userEvent.setup();
    render(<BusyOpener />);
    const opener = screen.getByRole('button', { name: '保存到我的文档' });
    opener.focus();
    await user.keyboard('{Enter}');
    await screen.findByRole('dialog', { name: '另存为' });
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

/** A sheet whose entry closes it and opens a dialog in the same turn, as the phone's 新建或上传 does. */
function SheetThenDialog() {
  const [sheet, setSheet] = useState(false);
  const [naming, setNaming] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setSheet(true)}>
        新建或上传
      </button>
      {sheet && (
        <Modal title="新建或上传" onClose={() => setSheet(false)}>
          <button
            type="button"
            onClick={() => {
              setSheet(false);
              setNaming(true);
            }}
          >
            新建文件夹
          </button>
        </Modal>
      )}
      {naming && (
        <Modal title="新建文件夹" onClose={() => setNaming(false)}>
          <input aria-label="文件夹名称" autoFocus />
        </Modal>
      )}
    </>
  );
}

describe('focus back after a dialog opened from a sheet', () => {
  it('goes to what opened the sheet, which closed with its entry', async () => {
    const user = userEvent.setup();
    render(<SheetThenDialog />);
    const opener = screen.getByRole('button', { name: '新建或上传' });
    opener.focus();
    await user.keyboard('{Enter}');
    screen.getByRole('button', { name: '新建文件夹' }).focus();
    await user.keyboard('{Enter}');
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: '文件夹名称' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
