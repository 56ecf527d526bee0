// A right-hand drawer over a mask: a click on the mask or Escape closes it; the head holds the
// title, the drawer's own buttons and "关闭".
import { useRef, type ReactNode } from 'react';
import { useDialogKeys, useMaskClose } from './dialogFocus';
import { Portal } from './portal';

export interface DrawerProps {
  title: string;
  onClose: () => void;
  /** Buttons of the head, before "关闭". */
  actions?: ReactNode;
  className?: string;
  children?: ReactNode;
}

export function Drawer({ title, onClose, actions, className, children }: DrawerProps) {
  const drawer = useRef<HTMLDivElement>(null);
  const onKeyDown = useDialogKeys(drawer, onClose);
  const mask = useMaskClose(onClose);
  return (
    <Portal>
      <div className="tx-drawer-mask" {...mask} />
      {/* A plain element: a complementary landmark cannot be a dialog. */}
      <div ref={drawer} className={`tx-drawer${className ? ` ${className}` : ''}`} role="dialog" aria-modal="true" aria-label={title} tabIndex={-1} onKeyDown={onKeyDown}>
        <div className="tx-drawer-head">
          <span className="tx-drawer-title">{title}</span>
          <span className="drawer-actions">
            {actions}
            <button type="button" className="btn" onClick={onClose}>
              关闭
            </button>
          </span>
        </div>
        {children}
      </div>
    </Portal>
  );
}
