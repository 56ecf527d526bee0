// The tags of one item, saved at once on every change (the saving rules are `useNodeTags`).

import { useEffect, useRef, useState } from 'react';
import { nodeApi, type Node } from '@harbex/core';
import { Modal, NameText, visibleName, type ToastKind } from '@harbex/ui';
import { catalogOf, DEFAULT_COLOR, MAX_COUNT, TOO_LONG, tooLong } from '../../app/tags/tagRules';
import { useNodeTags } from '../../app/tags/useNodeTags';
import { Palette, TagChip } from './TagChips';
import './tags.css';

export interface TagsDialogProps {
  node: Node;
  onClose: () => void;
  onToast: (text: string, kind?: ToastKind) => void;
  onSaved: (node: Node) => void;
}

type Mode = 'main' | 'pick' | 'create';
const TITLES: Readonly<Record<Mode, string>> = { main: '标签', pick: '选择标签', create: '新建标签' };

export function TagsDialog({ node, onClose, onToast, onSaved }: TagsDialogProps) {
  const [colors, setColors] = useState<Record<string, string>>({});
  const [typed, setTyped] = useState('');
  const [color, setColor] = useState(DEFAULT_COLOR);
  const [mode, setMode] = useState<Mode>('main');
  // The colours handed in with the newest save: they join the user's list only once that save
  // is confirmed, so a name the service never took is not offered afterwards.
  const newestExtra = useRef<Record<string, string>>({});
  const confirmed = (saved: Node) => {
    const extra = newestExtra.current;
    setColors((known) => ({ ...known, ...extra }));
    onSaved(saved);
  };
  const { tags: picked, save } = useNodeTags(node, { colors, onSaved: confirmed, onToast });

  useEffect(() => {
    let live = true;
    nodeApi.listMyTags().then(
      (list) => live && setColors(Object.fromEntries(list.map((t) => [t.name, t.color]))),
      // Chips then use the fallback colour.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [node.id]);

  const persist = (next: string[], extra: Record<string, string> = {}) => {
    newestExtra.current = extra;
    return save(next, extra);
  };

  const add = (raw: string, extraColor?: string) => {
    const name = raw.trim();
    if (!name) return;
    if (tooLong(name)) {
      onToast(TOO_LONG, 'warn');
      return;
    }
    if (picked.includes(name)) return;
    if (picked.length >= MAX_COUNT) {
      onToast(`最多 ${MAX_COUNT} 个标签`, 'warn');
      return;
    }
    void persist([...picked, name], extraColor ? { [name]: extraColor } : {});
  };

  const unpicked = catalogOf(colors).filter((name) => !picked.includes(name));
  const typedTooLong = tooLong(typed);
  const create = () => {
    if (!typed.trim() || typedTooLong) return;
    add(typed, color);
    setTyped('');
    setMode('main');
  };

  return (
    <Modal title={TITLES[mode]} onClose={mode === 'main' ? onClose : () => setMode('main')} className="tg-dialog">
      {mode === 'main' && (
        <>
          <div className="tg-node" title={visibleName(node.name)}>
            <NameText name={node.name} />
          </div>
          <div className="tg-chips">
            {picked.map((name) => (
              <TagChip key={name} name={name} color={colors[name]} suffix=" ×" title={`去掉「${visibleName(name)}」`} onClick={() => void persist(picked.filter((t) => t !== name))} />
            ))}
            {unpicked.length > 0 && (
              <button type="button" className="tg-action" onClick={() => setMode('pick')}>
                选择标签
              </button>
            )}
            <button type="button" className="tg-action" onClick={() => setMode('create')}>
              新增标签
            </button>
          </div>
        </>
      )}
      {mode === 'pick' && (
        <div className="tg-chips">
          {unpicked.map((name) => (
            <TagChip
              key={name}
              name={name}
              color={colors[name]}
              onClick={() => {
                setMode('main');
                add(name);
              }}
            />
          ))}
        </div>
      )}
      {mode === 'create' && (
        <form
          className="tg-create"
          onSubmit={(e) => {
            e.preventDefault();
            create();
          }}
        >
          <label className="field">
            <span className="field-label">标签文字</span>
            <input autoFocus placeholder="标签文字" aria-label="标签文字" value={typed} onChange={(e) => setTyped(e.target.value)} />
          </label>
          <Palette value={color} onChange={setColor} />
          {typedTooLong && <div className="field-warn">{TOO_LONG}</div>}
          <div className="tg-create-foot">
            <button type="button" className="btn" onClick={() => setMode('main')}>
              取消
            </button>
            <button type="submit" className="btn primary" disabled={!typed.trim() || typedTooLong}>
              添加
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
