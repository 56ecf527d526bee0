// The one dialog frame: a mask over the window, a head with the title and the close button,
// the body and an optional footer.
import { useRef, type ReactNode } from 'react';
import { useDialogKeys, useMaskClose } from './dialogFocus';
import { visibleName } from './nameText';
import { Portal } from './portal';

export interface ModalProps {
  title: string;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  className?: string;
  /** Drawn above another open dialog. */
  raised?: boolean;
  maskClosable?: boolean;
  closable?: boolean;
}

export function Modal({
  title,
  onClose,
  children,
  footer,
  wide,
  className,
  raised,
  maskClosable = true,
  closable = true,
}: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const onKeyDown = useDialogKeys(dialog, closable ? onClose : undefined);
  const mask = useMaskClose(maskClosable ? onClose : undefined);
  return (
    <Portal>
      <div className={`modal-mask${raised ? ' raised' : ''}`} {...mask}>
        <div
          ref={dialog}
          className={`modal${wide ? ' wide' : ''}${className ? ` ${className}` : ''}`}
          role="dialog"
          aria-modal="true"
          aria-label={title}
          tabIndex={-1}
          onKeyDown={onKeyDown}
          onClick={(e) => e.stopPropagation()}
        >
          <div className="modal-head">
            <div className="modal-title" title={visibleName(title)}>
              {visibleName(title)}
            </div>
            {closable && (
              <button type="button" className="modal-close" aria-label="关闭" title="关闭" onClick={onClose}>
                ×
              </button>
            )}
          </div>
          <div className="modal-body">{children}</div>
          {footer != null && <div className="modal-foot">{footer}</div>}
        </div>
      </div>
    </Portal>
  );
}
