// Creating one of the user's tags: a name of at most 32 characters and a colour of the palette.
// The tag joins the user's list at once and is handed to the caller.

import { useState } from 'react';
import { messageOf, nodeApi, type UserTag } from '@harbex/core';
import { MAX_LEN, tooLong } from '../../../app/tags/tagRules';
import { useMobile } from '../../frame/MobileContext';
import { Field, Sheet, TAG_PALETTE } from '../../ui';
import './tags.css';

export interface NewTagFormProps {
  onCreated: (tag: UserTag) => void;
  onCancel?: () => void;
  submitLabel?: string;
}

export function NewTagForm({ onCreated, onCancel, submitLabel = '确定' }: NewTagFormProps) {
  const { tags, toast, reloadTags } = useMobile();
  const [typed, setTyped] = useState('');
  const [color, setColor] = useState<string>(TAG_PALETTE[0]);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (busy) return;
    const name = typed.trim();
    if (!name) return toast('请输入标签名', 'warn');
    if (tooLong(name)) return toast(`标签最多 ${MAX_LEN} 字`, 'warn');
    if (tags.some((t) => t.name === name)) return toast('标签已存在', 'warn');
    setBusy(true);
    try {
      const made = await nodeApi.createMyTag(name, color);
      reloadTags();
      setTyped('');
      onCreated(made ?? { name, color });
    } catch (error) {
      toast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="m-tag-form"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <Field label="名称" placeholder={`最多 ${MAX_LEN} 字`} value={typed} onChange={setTyped} disabled={busy} />
      <div className="m-tag-swatches" role="radiogroup" aria-label="标签颜色">
        {TAG_PALETTE.map((c) => (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={c === color}
            aria-label={c}
            className={c === color ? 'm-tag-swatch on' : 'm-tag-swatch'}
            style={{ background: c }}
            onClick={() => setColor(c)}
          />
        ))}
      </div>
      <div className="m-tag-form-foot">
        {onCancel && (
          <button type="button" className="m-btn" disabled={busy} onClick={onCancel}>
            取消
          </button>
        )}
        <button type="submit" className="m-btn primary" disabled={busy}>
          {busy ? '保存中' : submitLabel}
        </button>
      </div>
    </form>
  );
}

export function NewTagSheet({ onClose, onCreated }: { onClose: () => void; onCreated?: (tag: UserTag) => void }) {
  return (
    <Sheet title="新建标签" onClose={onClose}>
      <NewTagForm
        onCancel={onClose}
        onCreated={(tag) => {
          onCreated?.(tag);
          onClose();
        }}
      />
    </Sheet>
  );
}
