// Choosing a folder of the user's own drive for saving a received share. The receiver's folder
// rights do not cover this copy (it goes in by share token), so no rights are checked here.

import { useState } from 'react';
import { formatDateTime, messageOf } from '@harbex/core';
import { PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { FileIcon, Modal, NameText, visibleName } from '@harbex/ui';
import { isSaveCancelled } from '../../app/upload/conflicts';
import type { FolderCrumb } from './folderRules';
import { NewFolderField } from './NewFolderField';
import { PickerCrumbs } from './PickerCrumbs';
import { useNewFolder } from './useNewFolder';
import { DEFAULT_PICKER_API, useFolderListing, type PickerApi } from './useFolderListing';
import './pickers.css';

export interface SaveAsDialogProps {
  fileName: string;
  onClose: () => void;
  onSave: (folderId: string) => Promise<unknown>;
  onError?: (message: string) => void;
  api?: PickerApi;
}

const NAME_MAX = 100;

export function SaveAsDialog({ fileName, onClose, onSave, onError, api = DEFAULT_PICKER_API }: SaveAsDialogProps) {
  const [chain, setChain] = useState<FolderCrumb[]>([{ id: PERSONAL_ROOT_ID, name: ROOT_LABEL, perm: -1 }]);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const open = chain[chain.length - 1];
  const { folders, loading, error } = useFolderListing(open.id, api);
  const where = chain.map((c) => c.name).join(' / ');

  const folder = useNewFolder({
    api,
    parentId: open.id,
    // The service judges the name: the receiver may save into folders of any naming rules.
    check: (name) => (name === '' ? '请填写文件夹名称' : null),
    onCreated: (node, name) => go([...chain, { id: node.id, name: node.name || name, perm: -1 }]),
    onNotice: setFailure,
  });

  const go = (next: FolderCrumb[]) => {
    folder.close();
    setFailure('');
    setChain(next);
  };

  const save = async () => {
    setBusy(true);
    setFailure('');
    try {
      await onSave(open.id);
      onClose();
    } catch (e) {
      if (!isSaveCancelled(e)) {
        const message = messageOf(e);
        setFailure(message);
        onError?.(message);
      }
    } finally {
      setBusy(false);
    }
  };

  const listError = error && folders.length === 0 ? error : null;
  const enter = (f: { id: string; name: string }) => go([...chain, { id: f.id, name: f.name, perm: -1 }]);

  return (
    <Modal
      title={`另存为「${fileName}」`}
      onClose={onClose}
      className="picker-dialog"
      footer={
        <>
          <span className="picker-where" title={where}>
            保存位置：{where}
          </span>
          <button type="button" className="btn" disabled={busy} onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn primary" disabled={busy || loading} onClick={() => void save()}>
            {busy ? '保存中…' : '保存到此处'}
          </button>
        </>
      }
    >
      <p className="picker-hint">单击文件夹进入下一级，保存到当前打开的目录。</p>
      <div className="picker-top">
        <PickerCrumbs chain={chain} onCut={(length) => go(chain.slice(0, length))} />
        <button type="button" className="btn" disabled={busy} onClick={folder.open}>
          新建文件夹
        </button>
      </div>
      <NewFolderField folder={folder} maxLength={NAME_MAX} />
      <div className="picker-list" role="list" aria-label="文件夹">
        {chain.length > 1 && (
          <div
            role="listitem"
            tabIndex={0}
            className="picker-row"
            onClick={() => go(chain.slice(0, -1))}
            onKeyDown={(e) => {
              if (e.key === 'Enter') go(chain.slice(0, -1));
            }}
          >
            <span className="picker-name">返回上一级</span>
          </div>
        )}
        {loading ? (
          <p className="picker-empty">正在读取文件夹…</p>
        ) : listError ? (
          <p className="picker-empty err">{listError}</p>
        ) : folders.length === 0 ? (
          folder.name === null && <p className="picker-empty">这里还没有文件夹。可以直接保存到当前位置，或新建一个文件夹。</p>
        ) : (
          folders.map((f) => (
            <div
              role="listitem"
              tabIndex={0}
              key={f.id}
              className="picker-row"
              onClick={() => enter(f)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') enter(f);
              }}
            >
              <FileIcon node={{ node_type: 1, name: f.name }} size="sm" />
              <span className="picker-name" title={visibleName(f.name)}>
                <NameText name={f.name} />
              </span>
              <span className="picker-time">{formatDateTime(f.mtime)}</span>
            </div>
          ))
        )}
      </div>
      {error && folders.length > 0 && <p className="picker-notice">{error}</p>}
      {failure && <p className="picker-notice">{failure}</p>}
    </Modal>
  );
}
