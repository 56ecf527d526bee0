// Walks the user's folders one level at a time, can make a folder on the spot and enter it, and
// refuses folders the user may not write to or that are being moved. Used for moving and for the
// upload dialog's "更改目录".

import { useEffect, useState } from 'react';
import { formatDateTime } from '@harbex/core';
import { OWNER_PERM, ROOT_LABEL } from '@harbex/core/files';
import { hasIllegalNameChar, NAME_ILLEGAL_WARNING } from '@harbex/core/files';
import { FileIcon, NameText, visibleName } from '@harbex/ui';
import { folderState, locationOf, PERM_PENDING_TITLE, type FolderCrumb, type FolderLocation } from './folderRules';
import { NewFolderField } from './NewFolderField';
import { PickerCrumbs } from './PickerCrumbs';
import { useNewFolder } from './useNewFolder';
import { DEFAULT_PICKER_API, useFolderListing, type PickerApi } from './useFolderListing';
import './pickers.css';

export interface FolderBrowserProps {
  rootId: string;
  rootName?: string;
  rootPerm?: number;
  /** From "我的文件" or a space root to the start folder; unknown rights are -1. */
  initialChain?: readonly FolderCrumb[];
  /** Items being moved: neither entered nor chosen. */
  exclude?: readonly string[];
  requireEdit?: boolean;
  onBack: () => void;
  onSelect: (location: FolderLocation) => void;
  api?: PickerApi;
}

const NAME_MAX = 255;

export function FolderBrowser({
  rootId,
  rootName = ROOT_LABEL,
  rootPerm = OWNER_PERM,
  initialChain,
  exclude = [],
  requireEdit = false,
  onBack,
  onSelect,
  api = DEFAULT_PICKER_API,
}: FolderBrowserProps) {
  const [chain, setChain] = useState<FolderCrumb[]>(() =>
    initialChain && initialChain.length > 0 ? [...initialChain] : [{ id: rootId, name: rootName, perm: rootPerm }],
  );
  const [notice, setNotice] = useState('');
  const open = chain[chain.length - 1];
  const state = folderState(open, exclude, requireEdit);
  const { folders, loading, error } = useFolderListing(open.id, api);
  const listed = !loading && !error && folders.length > 0;

  // The rights of a folder reached through the breadcrumb arrive when it is opened.
  useEffect(() => {
    if (!state.pending) return undefined;
    let live = true;
    const id = open.id;
    const settle = (perm: number, name?: string) =>
      setChain((list) => {
        const last = list[list.length - 1];
        if (!live || last.id !== id || last.perm >= 0) return list;
        return [...list.slice(0, -1), { id, name: name || last.name, perm }];
      });
    api
      .get(id)
      .then((node) => settle(typeof node?.perm === 'number' ? node.perm : 0, node?.name))
      .catch(() => settle(0));
    return () => {
      live = false;
    };
  }, [state.pending, open.id, api]);

  const folder = useNewFolder({
    api,
    parentId: open.id,
    // A blank name keeps the button disabled; it is not a notice.
    check: (name) => (name === '' ? '' : hasIllegalNameChar(name) ? NAME_ILLEGAL_WARNING : null),
    onCreated: (node, name) => go([...chain, { id: node.id, name: node.name || name, perm: typeof node.perm === 'number' ? node.perm : -1 }]),
    onNotice: setNotice,
  });

  const go = (next: FolderCrumb[]) => {
    folder.close();
    setNotice('');
    setChain(next);
  };

  return (
    <div className="folder-browser">
      <div className="picker-top">
        <PickerCrumbs chain={chain} onCut={(length) => go(chain.slice(0, length))} />
        <button
          type="button"
          className="btn"
          disabled={!state.canCreate || folder.creating}
          onClick={folder.open}
        >
          新建文件夹
        </button>
      </div>
      <NewFolderField folder={folder} maxLength={NAME_MAX} requireText />
      {notice && <p className="picker-notice">{notice}</p>}
      {/* A list only while it lists folders: a notice in its place is no list item. */}
      <div className="picker-list" role={listed ? 'list' : undefined} aria-label="文件夹">
        {loading ? (
          <p className="picker-empty">正在读取文件夹…</p>
        ) : error ? (
          <p className="picker-empty err">{error}</p>
        ) : folders.length === 0 ? (
          folder.name === null && <p className="picker-empty">这个目录下没有子文件夹。</p>
        ) : (
          folders.map((f) => {
            const moving = exclude.includes(f.id);
            return (
              <div role="listitem" key={f.id}>
                <button
                  type="button"
                  className="picker-row"
                  disabled={moving}
                  title={moving ? '不能进入正在移动的文件夹' : visibleName(f.name)}
                  onClick={() => go([...chain, { id: f.id, name: f.name, perm: typeof f.perm === 'number' ? f.perm : -1 }])}
                >
                  <FileIcon node={{ node_type: 1, name: f.name }} size="sm" />
                  <span className="picker-name">
                    <NameText name={f.name} />
                  </span>
                  <span className="picker-time">{formatDateTime(f.mtime)}</span>
                </button>
              </div>
            );
          })
        )}
      </div>
      {state.reason && <p className="picker-reason">{state.reason}</p>}
      <div className="picker-foot">
        <button type="button" className="btn" onClick={onBack}>
          取消
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={state.blocked}
          title={state.pending ? PERM_PENDING_TITLE : state.reason || '确定当前目录'}
          onClick={() => onSelect(locationOf(chain, state))}
        >
          确定
        </button>
      </div>
    </div>
  );
}
