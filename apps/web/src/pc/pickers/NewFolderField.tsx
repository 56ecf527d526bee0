// The field in which a picker names a new folder; it opens with its text selected.

import { useEffect, useRef } from 'react';
import type { useNewFolder } from './useNewFolder';

export interface NewFolderFieldProps {
  folder: ReturnType<typeof useNewFolder>;
  maxLength: number;
  /** "创建并进入" stays disabled for a blank name instead of complaining. */
  requireText?: boolean;
}

/** Drawn only while the field is open. */
export function NewFolderField({ folder, maxLength, requireText }: NewFolderFieldProps) {
  if (folder.name === null) return null;
  return <OpenField folder={folder} value={folder.name} maxLength={maxLength} requireText={requireText} />;
}

function OpenField({ folder, value, maxLength, requireText }: NewFolderFieldProps & { value: string }) {
  const { creating, setName: onChange, close: onCancel } = folder;
  const onSubmit = () => void folder.submit();
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <div className="picker-new">
      <input
        ref={input}
        className="picker-new-input"
        value={value}
        maxLength={maxLength}
        placeholder="文件夹名称"
        aria-label="文件夹名称"
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onCancel();
          } else if (e.key === 'Enter' && !creating) onSubmit();
        }}
      />
      <button type="button" className="btn primary" disabled={creating || (requireText && value.trim() === '')} onClick={onSubmit}>
        {creating ? '创建中…' : '创建并进入'}
      </button>
      <button type="button" className="btn" onClick={onCancel}>
        取消
      </button>
    </div>
  );
}
