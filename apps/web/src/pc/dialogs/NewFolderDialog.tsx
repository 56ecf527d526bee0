// "新建文件夹": one name field; closing is refused while the folder is being made.

import { useState } from 'react';
import { Modal } from '@harbex/ui';

export function NewFolderDialog({ onCreate, onClose }: { onCreate: (name: string) => Promise<boolean>; onClose: () => void }) {
  const [name, setName] = useState('新建文件夹');
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (busy) return;
    setBusy(true);
    const done = await onCreate(name);
    setBusy(false);
    if (done) onClose();
  };
  const close = () => {
    if (!busy) onClose();
  };

  return (
    <Modal
      title="新建文件夹"
      onClose={close}
      footer={
        <>
          <button type="button" className="btn" disabled={busy} onClick={close}>
            取消
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
            {busy ? '创建中…' : '创建'}
          </button>
        </>
      }
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="field">
          <span className="field-label">文件夹名称</span>
          <input autoFocus value={name} onFocus={(e) => e.currentTarget.select()} onChange={(e) => setName(e.target.value)} />
        </label>
      </form>
    </Modal>
  );
}
