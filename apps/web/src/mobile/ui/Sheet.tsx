// Bottom sheets over a mask: the general sheet, and the action list whose buttons close it before
// their action runs.

import { useRef, type MouseEvent, type ReactNode, type SyntheticEvent } from 'react';
import { NameText, Portal, useDialogKeys, visibleName } from '@harbex/ui';
import { useTapGuard } from './tapGuard';
import './ui.css';

const stop = (event: SyntheticEvent) => event.stopPropagation();

/** A portal still bubbles through the React tree: a press inside a sheet opened by a row must not
 *  reach that row's gestures. */
const ISOLATED = { onPointerDown: stop, onPointerMove: stop, onPointerUp: stop, onPointerCancel: stop } as const;

export interface SheetProps {
  title?: ReactNode;
  onClose: () => void;
  /** Tapping the mask closes the sheet (default on). */
  maskClosable?: boolean;
  className?: string;
  /** The sheet's name for a screen reader when the title is not plain text. */
  label?: string;
  /** What the system back does instead of `onClose`. */
  onBack?: () => void;
  children?: ReactNode;
}

export function Sheet({ title, onClose, maskClosable = true, className, label, onBack, children }: SheetProps) {
  const panel = useRef<HTMLDivElement>(null);
  const onKeyDown = useDialogKeys(panel, onClose, { onBack });
  // Only a tap on the mask itself closes: one that started inside the panel never does.
  const onMask = (event: MouseEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (event.target === event.currentTarget && maskClosable) onClose();
  };
  return (
    <Portal>
      <div className="m-mask" data-testid="m-mask" onClick={onMask} {...ISOLATED}>
        <div
          className={className ? `m-sheet ${className}` : 'm-sheet'}
          ref={panel}
          role="dialog"
          aria-modal="true"
          aria-label={label ?? (typeof title === 'string' ? visibleName(title) : undefined)}
          tabIndex={-1}
          onKeyDown={onKeyDown}
          onClick={(event) => event.stopPropagation()}
        >
          {title != null && <div className="m-sheet-title">{typeof title === 'string' ? <NameText name={title} wrap /> : title}</div>}
          {children}
        </div>
      </div>
    </Portal>
  );
}

export interface ActionItem {
  key: string;
  label: string;
  /** A small second line under the label. */
  hint?: string;
  danger?: boolean;
  onSelect: () => void;
}

export interface ActionListProps {
  items: readonly ActionItem[];
  onClose: () => void;
  title?: ReactNode;
}

export function ActionList({ items, onClose, title }: ActionListProps) {
  useTapGuard(true);
  const choose = (item: ActionItem) => {
    onClose();
    item.onSelect();
  };
  return (
    <Sheet title={title} label={typeof title === 'string' ? visibleName(title) : '操作'} onClose={onClose} className="m-actions">
      <div className="m-action-group">
        {items.map((item) => (
          <button key={item.key} type="button" className={item.danger ? 'm-action danger' : 'm-action'} onClick={() => choose(item)}>
            <span className="m-action-label">{item.label}</span>
            {item.hint && <span className="m-action-hint">{item.hint}</span>}
          </button>
        ))}
      </div>
      <button type="button" className="m-action m-action-cancel" onClick={onClose}>
        取消
      </button>
    </Sheet>
  );
}
