// The tags of one item, saved at once on every change. Saves overlap when the user is quick, so
// each takes a sequence number: only the newest reply counts, and when the newest save fails the
// chips go back to the last list the service confirmed (an earlier local list may itself never
// have been saved).

import { useEffect, useRef, useState } from 'react';
import { messageOf, nodeApi, type Node } from '@harbex/core';
import { Modal, type ToastKind } from '@harbex/ui';
import { Palette, TagChip } from './TagChips';
import { catalogOf, DEFAULT_COLOR, MAX_COUNT, TOO_LONG, tooLong } from './tagRules';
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
  const [picked, setPicked] = useState<string[]>(() => [...(node.tags ?? [])]);
  const [colors, setColors] = useState<Record<string, string>>({});
  const [typed, setTyped] = useState('');
  const [color, setColor] = useState(DEFAULT_COLOR);
  const [mode, setMode] = useState<Mode>('main');
  const seq = useRef(0);
  const confirmed = useRef<{ seq: number; tags: string[] }>({ seq: 0, tags: [...(node.tags ?? [])] });
  const tagsKey = JSON.stringify(node.tags ?? []);

  useEffect(() => {
    const tags = JSON.parse(tagsKey) as string[];
    setPicked(tags);
    confirmed.current = { seq: seq.current, tags };
    let live = true;
    nodeApi.listMyTags().then(
      (list) => live && setColors(Object.fromEntries(list.map((t) => [t.name, t.color]))),
      // Chips then use the fallback colour.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [node.id, tagsKey]);

  const persist = async (next: string[], extra: Record<string, string> = {}) => {
    const mine = ++seq.current;
    setPicked(next);
    const send: Record<string, string> = { ...colors, ...extra };
    for (const name of next) send[name] ??= DEFAULT_COLOR;
    try {
      const saved = await nodeApi.setTags(node.id, next, send);
      if (mine > confirmed.current.seq) confirmed.current = { seq: mine, tags: [...(saved?.tags ?? next)] };
      if (mine !== seq.current) return;
      setColors((known) => ({ ...known, ...extra }));
      onSaved(saved);
    } catch (error) {
      if (mine !== seq.current) return;
      setPicked(confirmed.current.tags);
      onToast(messageOf(error) || '保存失败', 'err');
    }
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
          <div className="tg-node" title={node.name}>
            {node.name}
          </div>
          <div className="tg-chips">
            {picked.map((name) => (
              <TagChip key={name} name={name} color={colors[name]} suffix=" ×" title={`去掉「${name}」`} onClick={() => void persist(picked.filter((t) => t !== name))} />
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
