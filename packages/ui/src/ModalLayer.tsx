// The modal layer as an element, for full-screen dialogs that draw their own frame: the focus and
// keyboard rules of every dialog (see dialogFocus) on a plain container.
import { useRef, type HTMLAttributes, type ReactNode } from 'react';
import { useDialogKeys } from './dialogFocus';

export interface ModalLayerProps extends Omit<HTMLAttributes<HTMLDivElement>, 'role' | 'onKeyDown'> {
  /** Escape and the phone's back run it; absent for a dialog that cannot be closed. */
  onClose?: () => void;
  /** What the phone's back runs instead of `onClose`. */
  onBack?: () => void;
  children?: ReactNode;
}

export function ModalLayer({ onClose, onBack, children, ...rest }: ModalLayerProps) {
  const layer = useRef<HTMLDivElement>(null);
  const onKeyDown = useDialogKeys(layer, onClose, { onBack });
  return (
    <div ref={layer} role="dialog" aria-modal="true" tabIndex={-1} onKeyDown={onKeyDown} {...rest}>
      {children}
    </div>
  );
}
