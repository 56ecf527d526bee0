// Collects what to upload and where: files and folders picked or dropped, listed by relative
// path, and a target folder the user may change. Nothing is created or sent before "开始上传";
// folders are made when the upload starts.

import { useCallback, useEffect, useRef, useState, type DragEvent as ReactDragEvent } from 'react';
import { desktopShell, formatBytes, messageOf, picksFromShell, SHELL_EVENT, type UploadPick } from '@harbex/core';
import { PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { hasPerm, PERM } from '@harbex/shared';
import { FileIcon, Modal, NameText, visibleName } from '@harbex/ui';
import { FolderBrowser } from '../pickers/FolderBrowser';
import type { FolderCrumb } from '../pickers/folderRules';
import type { PickerApi } from '../pickers/useFolderListing';
import { readDrop } from '../../app/upload/dropReader';
import { openFileChooser } from '../../app/upload/fileInput';
import { mergePicks, pickIdentity, pickName, pickSummary, pickType, picksFromFiles } from '../../app/upload/picks';
import './upload.css';

export interface UploadDialogProps {
  /** From "我的文件" or a space root to the default target, which is the last item. */
  path: readonly FolderCrumb[];
  onClose: () => void;
  onUpload: (targetId: string, picks: UploadPick[]) => void;
  /** Picks handed over by the desktop shell while the dialog is open. */
  seed?: readonly UploadPick[] | null;
  onSeedTaken?: () => void;
  pickerApi?: PickerApi;
}

export const NO_UPLOAD_RIGHT = '这个目录没有上传权限，请先更改目录。';

/** The personal root, or a folder whose mask has the edit bit; -1 (not known yet) has every bit. */
export function acceptsUpload(folder: FolderCrumb): boolean {
  return folder.id === PERSONAL_ROOT_ID || hasPerm(folder.perm, PERM.EDIT);
}

export function UploadDialog({ path, onClose, onUpload, seed, onSeedTaken, pickerApi }: UploadDialogProps) {
  const [trail, setTrail] = useState<FolderCrumb[]>(() => [...path]);
  const [browsing, setBrowsing] = useState(false);
  const [picks, setPicks] = useState<UploadPick[]>([]);
  const [highlight, setHighlight] = useState(false);
  const [pickError, setPickError] = useState('');
  const dialogBody = useRef<HTMLDivElement>(null);
  const browsingNow = useRef(browsing);
  useEffect(() => {
    browsingNow.current = browsing;
    if (browsing) setHighlight(false);
  }, [browsing]);

  const target: FolderCrumb = trail[trail.length - 1] ?? { id: PERSONAL_ROOT_ID, name: ROOT_LABEL, perm: 0 };
  const accepted = acceptsUpload(target);
  const add = useCallback((added: readonly UploadPick[]) => {
    if (added.length > 0) setPicks((list) => mergePicks(list, added));
  }, []);

  // Picks from the shell's drops, while the dialog is open.
  useEffect(() => {
    if (!seed || seed.length === 0) return;
    setPicks((list) => mergePicks(list, seed));
    onSeedTaken?.();
  }, [seed, onSeedTaken]);

  // Drops inside the page. Listening in the bubbling phase: in the system web view of macOS,
  // preventing the default while capturing swallows the drop that follows.
  useEffect(() => {
    const over = (e: Event) => {
      if (browsingNow.current) return;
      const drag = e as DragEvent;
      drag.preventDefault();
      if (drag.dataTransfer) drag.dataTransfer.dropEffect = 'copy';
      setHighlight(true);
    };
    const drop = (e: Event) => {
      e.preventDefault();
      setHighlight(false);
      if (browsingNow.current) return;
      const reading = readDrop(e as DragEvent);
      if (reading) void reading.then(add);
    };
    const end = () => setHighlight(false);
    const shellDrag = (e: Event) => {
      const active = Boolean((e as CustomEvent<{ active?: boolean }>).detail?.active);
      setHighlight(active && !browsingNow.current);
    };
    const targets: EventTarget[] = [window, document];
    if (dialogBody.current) targets.push(dialogBody.current);
    const handlers: [string, EventListener][] = [
      ['dragenter', over],
      ['dragover', over],
      ['drop', drop],
      ['dragend', end],
    ];
    for (const t of targets) for (const [type, handler] of handlers) t.addEventListener(type, handler);
    window.addEventListener(SHELL_EVENT.DRAG, shellDrag);
    return () => {
      for (const t of targets) for (const [type, handler] of handlers) t.removeEventListener(type, handler);
      window.removeEventListener(SHELL_EVENT.DRAG, shellDrag);
    };
    // The dialog's own body is another element once the folder browser is shown or left.
  }, [add, browsing]);

  const choose = async (folder: boolean) => {
    setPickError('');
    const shell = desktopShell();
    const native = folder ? shell?.pickFolder : shell?.pickFiles;
    if (shell && native) {
      try {
        add(picksFromShell(await native.call(shell)));
      } catch (e) {
        setPickError(messageOf(e));
      }
      return;
    }
    add(picksFromFiles(await openFileChooser({ multiple: true, directory: folder })));
  };

  const zoneDrag = (e: ReactDragEvent) => {
    if (browsing) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    setHighlight(true);
  };

  const title = '上传文件';
  // A click beside the dialog would throw the picks away: once there are some, only 取消 or
  // Escape closes it.
  const maskClosable = picks.length === 0;
  if (browsing) {
    return (
      <Modal title={title} onClose={onClose} maskClosable={maskClosable} wide className="upload-dialog">
        <div ref={dialogBody}>
          <FolderBrowser
            rootId={trail[0]?.id ?? PERSONAL_ROOT_ID}
            rootName={trail[0]?.name ?? ROOT_LABEL}
            initialChain={trail}
            requireEdit
            api={pickerApi}
            onBack={() => setBrowsing(false)}
            onSelect={(location) => {
              if (location.blocked) return;
              setTrail(location.crumbs.length > 0 ? location.crumbs : [{ id: location.id, name: location.name, perm: location.perm }]);
              setBrowsing(false);
            }}
          />
        </div>
      </Modal>
    );
  }

  const summary = pickSummary(picks);
  return (
    <Modal
      title={title}
      onClose={onClose}
      maskClosable={maskClosable}
      wide
      className="upload-dialog"
      footer={
        <>
          <span className="upload-note">单文件最大 100 MB，支持常见文档、图片与压缩包上传</span>
          <button type="button" className="btn" onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn primary" disabled={!accepted} onClick={() => onUpload(target.id, picks)}>
            开始上传
          </button>
        </>
      }
    >
      <div ref={dialogBody} className="upload-body">
        <div className="upload-target">
          <span className="upload-target-label">上传至：</span>
          <span className="upload-trail">
            {trail.map((c, i) => (
              <span key={`${c.id}:${i}`} className="upload-trail-item">
                {i > 0 && <span className="upload-trail-sep">›</span>}
                <FileIcon node={{ node_type: 1, name: c.name }} size="sm" />
                <span className="upload-trail-name" title={visibleName(c.name)}>
                  <NameText name={c.name} />
                </span>
              </span>
            ))}
          </span>
          <button type="button" className="upload-change" onClick={() => setBrowsing(true)}>
            更改目录 ›
          </button>
        </div>
        {!accepted && <p className="upload-warn">{NO_UPLOAD_RIGHT}</p>}
        {pickError && <p className="upload-warn">{pickError}</p>}
        <div
          className={`upload-zone${highlight ? ' on' : ''}`}
          onDragEnter={zoneDrag}
          onDragOver={zoneDrag}
          onDragLeave={() => setHighlight(false)}
          onDrop={(e) => {
            e.preventDefault();
            setHighlight(false);
            if (browsing) return;
            const reading = readDrop(e.nativeEvent);
            if (reading) void reading.then(add);
          }}
        >
          <div className="upload-zone-text">
            <strong>{highlight ? '松开以上传' : '将文件或文件夹拖拽到此处上传'}</strong>
            <span>也可点击右侧按钮选择文件</span>
            <span className="chip">支持批量上传</span>
          </div>
          <div className="upload-zone-actions">
            <button type="button" className="btn primary" onClick={() => void choose(false)}>
              选择文件
            </button>
            <button type="button" className="btn" onClick={() => void choose(true)}>
              上传文件夹
            </button>
          </div>
        </div>
        <table className="upload-table">
          <thead>
            <tr>
              <th>文件名</th>
              <th>大小</th>
              <th>类型</th>
              <th>操作</th>
            </tr>
          </thead>
          <tbody>
            {picks.length === 0 ? (
              <tr>
                <td colSpan={4} className="upload-empty">
                  还没有选择文件
                </td>
              </tr>
            ) : (
              picks.map((p) => (
                <tr key={pickIdentity(p)}>
                  <td className="upload-path">
                    <FileIcon node={{ node_type: p.file ? 2 : 1, name: pickName(p) }} size="sm" />
                    <span title={visibleName(p.path)}>
                      <NameText name={p.path} />
                    </span>
                  </td>
                  <td>{p.file ? formatBytes(p.file.size) : '—'}</td>
                  <td>{pickType(p)}</td>
                  <td>
                    <button
                      type="button"
                      className="upload-remove"
                      onClick={() => setPicks((list) => list.filter((x) => pickIdentity(x) !== pickIdentity(p)))}
                    >
                      移除
                    </button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
        {summary && <p className="upload-summary">{summary}</p>}
      </div>
    </Modal>
  );
}
