// "新增标签": adds a name to the user's tag list without putting it on any item.

import { useState } from 'react';
import { messageOf, nodeApi, type UserTag } from '@harbex/core';
import { Modal, type ToastKind } from '@harbex/ui';
import { DEFAULT_COLOR, TOO_LONG, tooLong } from '../../app/tags/tagRules';
import { Palette } from './TagChips';
import './tags.css';

export interface CreateTagDialogProps {
  existing: readonly string[];
  onClose: () => void;
  onCreated: (tag: UserTag) => void;
  onToast: (text: string, kind?: ToastKind) => void;
}

export function CreateTagDialog({ existing, onClose, onCreated, onToast }: CreateTagDialogProps) {
  const [typed, setTyped] = useState('');
  const [color, setColor] = useState(DEFAULT_COLOR);
  const [busy, setBusy] = useState(false);
  const name = typed.trim();
  const long = tooLong(typed);
  const close = () => {
    if (!busy) onClose();
  };

  const submit = async () => {
    if (!name || long || busy) return;
    if (existing.includes(name)) {
      onToast('标签已存在', 'warn');
      return;
    }
    setBusy(true);
    try {
      onCreated(await nodeApi.createMyTag(name, color));
    } catch (error) {
      onToast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      title="新增标签"
      onClose={close}
      className="tg-dialog"
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={close}>
            取消
          </button>
          <button type="button" className="btn primary" disabled={busy || !name || long} onClick={() => void submit()}>
            {busy ? '创建中…' : '创建'}
          </button>
        </>
      }
    >
      <form
        className="tg-create"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="field">
          <span className="field-label">标签文字</span>
          <input autoFocus placeholder="标签文字" aria-label="标签文字" disabled={busy} value={typed} onChange={(e) => setTyped(e.target.value)} />
        </label>
        <Palette value={color} onChange={setColor} disabled={busy} />
        {long && <div className="field-warn">{TOO_LONG}</div>}
      </form>
    </Modal>
  );
}
