// Confirmation in the small dialog style; a click beside it never confirms or cancels.
import type { ReactNode } from 'react';
import { Modal } from './Modal';
import { visibleName } from './nameText';

export interface ConfirmDialogProps {
  title: string;
  description?: ReactNode;
  confirmText?: string;
  cancelText?: string;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({
  title,
  description,
  confirmText = '确定',
  cancelText = '取消',
  danger,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  return (
    <Modal
      title={title}
      onClose={onCancel}
      className="confirm"
      maskClosable={false}
      footer={
        <>
          <button type="button" className="btn" onClick={onCancel}>
            {cancelText}
          </button>
          <button type="button" className={`btn ${danger ? 'danger' : 'primary'}`} onClick={onConfirm}>
            {confirmText}
          </button>
        </>
      }
    >
      {description != null && <div className="confirm-text">{typeof description === 'string' ? visibleName(description) : description}</div>}
    </Modal>
  );
}
