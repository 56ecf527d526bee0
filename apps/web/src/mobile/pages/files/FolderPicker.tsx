// The full-screen folder chooser for moving nodes and for choosing an upload target. Each level
// lists only the folders of its children; "选这里" needs the edit right and a path that never
// passes through one of the blocked nodes (nothing moves into itself).

import { useState } from 'react';
import { messageOf, nodeApi, type Node } from '@harbex/core';
import { OWNER_PERM, PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import { ModalLayer, NameText, Portal, useLoader, visibleName } from '@harbex/ui';
import { ChevronRightIcon, EmptyState, FailState, FileGlyph, Page, SkeletonList, folderCanWrite, isFolder } from '../../ui';
import { Crumbs } from './Crumbs';
import './files.css';

export interface FolderPickerProps {
  title: string;
  rootId?: string;
  rootName?: string;
  blocked?: readonly string[];
  onClose: () => void;
  onPick: (id: string, name: string) => void;
}

interface Level {
  id: string;
  name: string;
}

interface Listing {
  folders: Node[];
  perm: number;
}

const PICKER_PAGE = 200;

export const BLOCKED_TEXT = '不能移进自己或自己的子目录';

export function FolderPicker({ title, rootId = PERSONAL_ROOT_ID, rootName = ROOT_LABEL, blocked = [], onClose, onPick }: FolderPickerProps) {
  const [path, setPath] = useState<Level[]>([{ id: rootId, name: rootName }]);
  const [naming, setNaming] = useState<string | null>(null);
  const [createError, setCreateError] = useState<string | null>(null);
  const here = path[path.length - 1];

  const list = useLoader<Listing>(
    async () => {
      const data = await nodeApi.children(here.id, { page: 1, page_size: PICKER_PAGE, sort: 'name', order: 'asc' });
      const nodes = Array.isArray(data?.list) ? data.list : [];
      const perm = here.id === PERSONAL_ROOT_ID ? OWNER_PERM : typeof data?.folder?.perm === 'number' ? data.folder.perm : 0;
      return { folders: nodes.filter(isFolder), perm };
    },
    [here.id],
    { initial: { folders: [], perm: 0 } },
  );

  const inBlocked = path.some((level) => blocked.includes(level.id));
  const writable = list.current && !list.error && folderCanWrite(list.data.perm);
  const canChoose = writable && !inBlocked;

  const go = (next: Level[]) => {
    setPath(next);
    setNaming(null);
    setCreateError(null);
  };
  const back = () => (path.length > 1 ? go(path.slice(0, -1)) : onClose());

  const create = async () => {
    const name = naming?.trim() ?? '';
    if (!name) return;
    try {
      const folder = await nodeApi.createFolder(here.id, name);
      go([...path, { id: folder.id, name: folder.name }]);
    } catch (error) {
      setCreateError(messageOf(error));
    }
  };

  const failure = createError ?? list.error;
  const retry = () => {
    setCreateError(null);
    void list.reload();
  };

  let body;
  if (failure) body = <FailState text={failure} onRetry={retry} />;
  else if (list.loading && !list.current) body = <SkeletonList rows={6} />;
  else if (list.data.folders.length === 0) body = <EmptyState text="没有子文件夹" />;
  else
    body = (
      <div className="m-picker-rows">
        {list.data.folders.map((folder) => (
          <button key={folder.id} type="button" className="m-picker-row" data-node-id={folder.id} aria-label={visibleName(folder.name)} onClick={() => go([...path, { id: folder.id, name: folder.name }])}>
            <FileGlyph node={folder} size="md" />
            <span className="m-picker-name">
              <NameText name={folder.name} />
            </span>
            <ChevronRightIcon size={18} />
          </button>
        ))}
      </div>
    );

  return (
    <Portal>
      <ModalLayer className="m-files-cover" aria-label={title} onClose={onClose}>
        <Page
          title={title}
          onBack={back}
          exit={false}
          extra={
            <button type="button" className="m-btn primary m-picker-choose" disabled={!canChoose} onClick={() => onPick(here.id, here.name)}>
              选这里
            </button>
          }
        >
          <Crumbs path={path} onGo={(i) => go(path.slice(0, i + 1))} />
          {inBlocked && (
            <div className="m-files-banner warn" role="alert">
              {BLOCKED_TEXT}
            </div>
          )}
          {writable &&
            (naming === null ? (
              <button type="button" className="m-picker-new" onClick={() => setNaming('新建文件夹')}>
                新建文件夹
              </button>
            ) : (
              <form
                className="m-picker-naming"
                onSubmit={(event) => {
                  event.preventDefault();
                  void create();
                }}
              >
                <input className="m-field-input" aria-label="文件夹名称" value={naming} autoFocus onChange={(event) => setNaming(event.target.value)} />
                <button type="submit" className="m-btn primary">
                  创建
                </button>
              </form>
            ))}
          {body}
        </Page>
      </ModalLayer>
    </Portal>
  );
}
