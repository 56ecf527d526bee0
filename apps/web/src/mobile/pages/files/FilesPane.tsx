// The folder browser of the two space tabs: one instance serves 个人空间 and 团队空间, its variant
// following the tab. The folder state is the shared `useFiles`; what lives here is the phone's:
// the header it asks for, selection, swipe buttons, sheets, the picker, uploads and the Office
// wizard, all of which survive tab switches.

import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type ChangeEvent } from 'react';
import { spaceApi, type Node, type Space } from '@harbex/core';
import { PERM_PENDING, ROOT_LABEL } from '@harbex/core/files';
import { NameText, permFace, useLatest, useLoader, useRowWindow } from '@harbex/ui';
import { useFiles } from '../../../app/files/useFiles';
import { picksFromFiles } from '../../../app/upload/picks';
import { uploadPort } from '../../../app/upload/port';
import { useConflictQueue } from '../../../app/upload/useConflictQueue';
import { useMobile } from '../../frame/MobileContext';
import type { Chrome, FilesHandle, FilesPaneProps } from '../../frame/types';
import {
  ActionList,
  EmptyState,
  FailState,
  FileRow,
  PlusIcon,
  ROOT_ID,
  Sheet,
  SkeletonList,
  canManage,
  canUploadFolder,
  folderCanWrite,
  isCellular,
  isFolder,
  uploadBlocked,
  useSlow,
  type ActionItem,
  type SwipeAction,
} from '../../ui';
import { ConflictSheet } from './ConflictSheet';
import { Crumbs } from './Crumbs';
import { FolderPicker } from './FolderPicker';
import { NEW_DRAFT, OfficeWizard, draftBack, type OfficeDraft } from './OfficeWizard';
import { PULL_HOLD, pullAngle, usePullToRefresh } from './pull';
import { SORT_CHOICES, nodeSheetItems, selectionBar, sortLabel, type NodeAction } from './rules';
import { CellularBar, ConfirmUpload } from './UploadSheets';
import { holdOnCellular, runMobileUpload, type Pending } from './uploadJob';
import { useNodeOps } from './useNodeOps';
import './files.css';

/** How near the end of the list the next page is asked for. */
export const LOAD_MORE_PX = 80;
const SPACE_PAGE = 100;

type Picker = { kind: 'move'; ids: string[] } | { kind: 'upload' };

export const FilesPane = forwardRef<FilesHandle, FilesPaneProps>(function FilesPane({ active, variant, onChrome }, ref) {
  const api = useMobile();
  const files = useFiles(ROOT_ID, api.prefs.default_sort ?? null);
  const [selecting, setSelecting] = useState(false);
  const [checked, setChecked] = useState<ReadonlySet<string>>(() => new Set());
  const [openId, setOpenId] = useState<string | null>(null);
  const [sheet, setSheet] = useState<'plus' | 'sort' | null>(null);
  const [spaceSheet, setSpaceSheet] = useState(false);
  const [more, setMore] = useState<Node | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [cellularHold, setCellularHold] = useState<Pending | null>(null);
  const [picker, setPicker] = useState<Picker | null>(null);
  const [office, setOffice] = useState<OfficeDraft | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const conflicts = useConflictQueue();
  const box = useRef<HTMLDivElement>(null);
  const rowsBody = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement | null>(null);

  const { path, nodes, folderId, folderPerm, folderCollab } = files;
  const root = path[0] ?? { id: ROOT_ID, name: ROOT_LABEL };
  // The frame enters the tab's root right after the switch; until then the other tree is on screen.
  const treePending = variant === 'team' ? root.id === ROOT_ID : root.id !== ROOT_ID;
  const folderName = path.length > 0 ? path[path.length - 1].name : ROOT_LABEL;
  const inSubfolder = path.length > 1;

  const spaces = useLoader<Space[]>(
    async () => (variant === 'team' ? ((await spaceApi.list(1, SPACE_PAGE))?.list ?? []) : []),
    [variant === 'team'],
    { initial: [] },
  );

  const leaveSelection = useCallback(() => {
    setSelecting(false);
    setChecked(new Set());
  }, []);

  const ops = useNodeOps(files, leaveSelection);

  // Checks belong to the folder they were made in.
  useEffect(() => {
    leaveSelection();
    setOpenId(null);
  }, [folderId, leaveSelection]);

  useEffect(() => {
    const slots = api.prefs.upload_concurrency;
    if (typeof slots === 'number') api.upload.setConcurrency(slots);
  }, [api.prefs.upload_concurrency, api.upload]);

  const checkedNodes = useMemo(() => nodes.filter((n) => checked.has(n.id)), [nodes, checked]);
  const allOn = nodes.length > 0 && checkedNodes.length === nodes.length;
  // The count counts only rows still listed; once every checked row went (deleted or moved on
  // another device), nothing is left selected. A user who unchecks each row by hand stays.
  const stranded = selecting && checked.size > 0 && checkedNodes.length === 0;
  useEffect(() => {
    if (stranded) leaveSelection();
  }, [stranded, leaveSelection]);

  const note = useMemo((): Pick<Chrome, 'note' | 'noteTone'> => {
    if (!folderCollab || folderPerm === PERM_PENDING) return {};
    const right = permFace(folderPerm).short;
    if (folderCollab.collab_by) return { note: `由${folderCollab.collab_by}发起 · ${right}`, noteTone: 'other' };
    if (folderCollab.collaborators.length > 0) return { note: `由我发起 · ${right}`, noteTone: 'me' };
    return {};
  }, [folderCollab, folderPerm]);

  const chrome = useMemo((): Chrome => {
    if (treePending) return { title: variant === 'team' ? '团队空间' : ROOT_LABEL };
    if (selecting) {
      return {
        title: `已选 ${checkedNodes.length} 项`,
        select: {
          allOn,
          onCancel: leaveSelection,
          onAll: () => setChecked(allOn ? new Set() : new Set(nodes.map((n) => n.id))),
        },
      };
    }
    const switcher = !inSubfolder && variant === 'team' && spaces.data.length > 1;
    return {
      title: folderName,
      onTitle: inSubfolder ? () => files.goto(root.id) : switcher ? () => setSpaceSheet(true) : undefined,
      switcher: switcher || undefined,
      sort: { label: sortLabel(files.sort, files.order), onOpen: () => setSheet('sort') },
      ...note,
    };
  }, [treePending, variant, selecting, checkedNodes.length, allOn, leaveSelection, nodes, inSubfolder, spaces.data.length, folderName, files, root.id, note]);

  useEffect(() => {
    if (active) onChrome(chrome);
  }, [active, chrome, onChrome]);

  // ---- refreshing and paging ----

  const refresh = useCallback(() => files.refresh(), [files]);
  const pull = usePullToRefresh(box, refresh, !selecting);

  const maybeLoadMore = useCallback(() => {
    const el = box.current;
    if (!el || !files.hasMore || files.loading || files.error || loadingMore) return;
    if (el.scrollHeight - el.scrollTop - el.clientHeight > LOAD_MORE_PX) return;
    setLoadingMore(true);
    void files.loadMore().finally(() => setLoadingMore(false));
  }, [files, loadingMore]);

  // A page that does not fill the screen gives no scroll to ask for the next one.
  useEffect(() => {
    if (active) maybeLoadMore();
  }, [active, nodes.length, maybeLoadMore]);

  // ---- rows ----

  const latest = useLatest({ files, selecting, api, ops });
  const openRow = useCallback((node: Node) => {
    const { files: f, api: a } = latest.current;
    setOpenId(null);
    if (isFolder(node)) f.openInto(node);
    else a.preview(node);
  }, [latest]);
  const pressRow = openRow;
  const longPressRow = useCallback((node: Node) => {
    setOpenId(null);
    setSheet(null);
    setMore(null);
    setSelecting(true);
    setChecked(new Set([node.id]));
  }, []);
  const checkRow = useCallback((node: Node) => {
    setChecked((was) => {
      const next = new Set(was);
      if (next.has(node.id)) next.delete(node.id);
      else next.add(node.id);
      return next;
    });
  }, []);
  const openChange = useCallback((open: boolean, node: Node) => setOpenId((was) => (open ? node.id : was === node.id ? null : was)), []);

  // One stable list of swipe buttons per node record, so that unchanged rows are not drawn again.
  const swipes = useMemo(() => new WeakMap<Node, SwipeAction[]>(), []);
  const swipeFor = (node: Node): SwipeAction[] => {
    let actions = swipes.get(node);
    if (!actions) {
      actions = [];
      if (canManage(node)) actions.push({ key: 'share', label: '分享', onSelect: () => latest.current.api.push({ id: 'shareForm', node }) });
      actions.push({ key: 'more', label: '更多', onSelect: () => setMore(node) });
      swipes.set(node, actions);
    }
    return actions;
  };

  // ---- the action sheet ----

  const runNodeAction = (key: NodeAction, node: Node) => {
    switch (key) {
      case 'open':
        leaveSelection();
        files.openInto(node);
        return;
      case 'preview':
        return api.preview(node);
      case 'download':
        return ops.download(node);
      case 'star':
        return void ops.star(node);
      case 'follow':
        return void ops.follow(node);
      case 'share':
        return api.push({ id: 'shareForm', node });
      case 'rename':
        return void ops.rename(node);
      case 'send':
        return void ops.send?.(node);
      case 'edit':
        return api.editOffice(node);
      case 'versions':
        return api.push({ id: 'versions', node });
      case 'tags':
        return api.push({ id: 'nodeTags', node });
      case 'collab':
        return api.push({ id: 'collab', node });
      case 'comments':
        return api.push({ id: 'comments', node });
      case 'copy':
        return void ops.copy(node);
      case 'trash':
        return void ops.trash([node]);
    }
  };

  const moreItems = (node: Node): ActionItem[] =>
    nodeSheetItems(node, { viewerId: api.me.id, variant, canSend: ops.send !== null }).map((item) => ({
      ...item,
      onSelect: () => runNodeAction(item.key, node),
    }));

  // ---- uploads ----

  const blocked = uploadBlocked(api.me);

  const takePicks = (event: ChangeEvent<HTMLInputElement>) => {
    const picks = picksFromFiles(Array.from(event.target.files ?? []));
    event.target.value = '';
    if (picks.length === 0) return;
    const job: Pending = { picks, parentId: folderId, parentName: folderName };
    if (holdOnCellular(picks, isCellular())) setCellularHold(job);
    else setPending(job);
  };

  const startUpload = (job: Pending) => {
    if (blocked) {
      api.toast(blocked, 'warn');
      return;
    }
    setPending(null);
    void runMobileUpload(
      {
        port: uploadPort(api.upload, conflicts.choose),
        blocked,
        toast: api.toast,
        reload: () => void files.refresh(),
        openTransfers: () => api.push({ id: 'transfers' }),
      },
      job,
    );
  };

  const plusItems: ActionItem[] = [
    { key: 'file', label: '上传文件', onSelect: () => fileInput.current?.click() },
    ...(canUploadFolder() ? [{ key: 'folder', label: '上传文件夹', onSelect: () => folderInput.current?.click() }] : []),
    { key: 'mkdir', label: '新建文件夹', onSelect: () => void ops.newFolder() },
    { key: 'office', label: '新建 Office', onSelect: () => setOffice(NEW_DRAFT) },
  ];

  const sortItems: ActionItem[] = SORT_CHOICES.map((choice) => ({
    key: choice.key,
    label: choice.key === files.sort ? `${choice.label}${files.order === 'asc' ? ' ↑' : ' ↓'}` : choice.label,
    onSelect: () => (choice.key === files.sort ? files.toggleOrder() : files.setSort(choice.key)),
  }));

  const officeCreated = (node: Node) => {
    files.addNode(node);
    setOffice(null);
    if (api.me.office_edit === 'enabled') api.editOffice(node);
    else api.toast('已创建。在线编辑未开启');
  };

  // ---- the frame's handle ----

  const state = useLatest({ picker, office, pending, cellularHold, spaceSheet, more, sheet, selecting, inSubfolder, conflict: conflicts.current });
  useImperativeHandle(
    ref,
    (): FilesHandle => ({
      back: () => {
        const s = state.current;
        const f = latest.current.files;
        if (s.conflict) conflicts.answer(null);
        else if (s.picker) setPicker(null);
        else if (s.office) setOffice(draftBack(s.office));
        else if (s.pending || s.cellularHold) {
          setPending(null);
          setCellularHold(null);
        } else if (s.spaceSheet) setSpaceSheet(false);
        else if (s.more || s.sheet) {
          setMore(null);
          setSheet(null);
        } else if (s.selecting) leaveSelection();
        else if (s.inSubfolder) {
          setOpenId(null);
          f.up();
        } else return false;
        return true;
      },
      enterRoot: (id, name) => {
        leaveSelection();
        latest.current.files.enterRoot(id, name);
      },
      locate: async (node) => {
        leaveSelection();
        await latest.current.files.locate(node, !node.space_id || node.space_id === ROOT_ID);
      },
      refresh: () => void latest.current.files.refresh(),
    }),
    [state, latest, conflicts, leaveSelection],
  );

  // ---- drawing ----
  // Bars, sheets and covers are drawn over the whole screen, so only while the pane is what the
  // user sees; their state stays across tab switches and pushed screens.

  const firstLoading = treePending || (files.loading && nodes.length === 0 && !files.error);
  const slow = useSlow(firstLoading);
  const bar = selecting && !treePending ? selectionBar(checkedNodes, api.me.id) : null;
  const writable = !treePending && folderCanWrite(folderPerm);
  const density = api.prefs.density === 'compact' ? 'compact' : 'comfortable';
  const quiet = note.note !== undefined;
  // Only the rows near the view are drawn, as on the wide screen: memory stays flat however far
  // the user scrolls, and a selection change redraws a screenful, not every loaded row.
  const win = useRowWindow(treePending ? 0 : nodes.length, rowsBody, -1);

  return (
    <div className="m-files" data-variant={variant}>
      {inSubfolder && !treePending && (
        <Crumbs path={path} onGo={(i) => files.goto(path[i].id)} />
      )}
      <div className="m-files-scroll" ref={box} onScroll={maybeLoadMore}>
        <div
          className={`m-pull${pull.dragging ? ' dragging' : ''}${pull.spinning ? ' spinning' : ''}`}
          style={{ height: pull.height }}
          data-refreshing={pull.refreshing ? '' : undefined}
          aria-hidden={pull.height === 0}
        >
          <span className="m-pull-spinner" style={pull.spinning ? undefined : { transform: `rotate(${pullAngle(pull.height)}deg)` }} />
          <span className="m-pull-text">{pull.refreshing ? '正在刷新' : pull.height >= PULL_HOLD - 6 ? '松开刷新' : '下拉刷新'}</span>
        </div>
        {firstLoading && <SkeletonList delay={treePending ? 0 : undefined} />}
        {firstLoading && slow && <div className="m-files-slow">加载较慢</div>}
        {!treePending && files.error && nodes.length === 0 && <FailState text={files.error} onRetry={() => void files.refresh()} />}
        {!treePending && !files.loading && !files.error && nodes.length === 0 && <EmptyState text="这里还没有文件" />}
        {!treePending && nodes.length > 0 && (
          <div className="m-files-rows" ref={rowsBody}>
            {win.before > 0 && <div className="m-files-spacer" style={{ height: win.before }} aria-hidden="true" />}
            {nodes.slice(win.start, win.end).map((node) => (
              <FileRow
                key={node.id}
                node={node}
                density={density}
                quietCollab={quiet}
                selecting={selecting}
                checked={selecting && checked.has(node.id)}
                open={openId === node.id}
                onOpenChange={openChange}
                onPress={pressRow}
                onLongPress={longPressRow}
                onCheck={checkRow}
                actions={selecting ? undefined : swipeFor(node)}
              />
            ))}
            {win.after > 0 && <div className="m-files-spacer" style={{ height: win.after }} aria-hidden="true" />}
          </div>
        )}
        {!treePending && nodes.length > 0 && (files.error || files.notice) && (
          <FailState text={files.error || <span role="status">{files.notice}</span>} onRetry={() => void files.refresh()} />
        )}
        {loadingMore && !pull.refreshing && <div className="m-files-more">加载中</div>}
      </div>

      {active && bar && (
        <div className="m-files-bar m-files-select" role="toolbar" aria-label="已选操作">
          {bar.move && (
            <button type="button" className="m-btn" onClick={() => setPicker({ kind: 'move', ids: checkedNodes.map((n) => n.id) })}>
              移动
            </button>
          )}
          {bar.trash && (
            <button type="button" className="m-btn danger" onClick={() => void ops.trash(checkedNodes)}>
              删除
            </button>
          )}
          {bar.more && (
            <button type="button" className="m-btn" onClick={() => setMore(checkedNodes[0])}>
              更多
            </button>
          )}
        </div>
      )}
      {!selecting && writable && (
        <button type="button" className="m-fab" aria-label="新建或上传" onClick={() => setSheet('plus')}>
          <PlusIcon size={26} />
        </button>
      )}

      <input ref={fileInput} type="file" multiple hidden data-upload="files" onChange={takePicks} />
      <input
        ref={(el) => {
          folderInput.current = el;
          el?.setAttribute('webkitdirectory', '');
          el?.setAttribute('directory', '');
        }}
        type="file"
        multiple
        hidden
        data-upload="folder"
        onChange={takePicks}
      />

      {active && sheet === 'plus' && <ActionList title="新建或上传" items={plusItems} onClose={() => setSheet(null)} />}
      {active && sheet === 'sort' && <ActionList title="排序" items={sortItems} onClose={() => setSheet(null)} />}
      {active && more && <ActionList title={more.name} items={moreItems(more)} onClose={() => setMore(null)} />}
      {active && spaceSheet && (
        <Sheet title="团队空间" onClose={() => setSpaceSheet(false)}>
          <div className="m-space-list">
            {spaces.data.map((space) => (
              <button
                key={space.id}
                type="button"
                className={space.root_node_id === root.id ? 'm-space on' : 'm-space'}
                onClick={() => {
                  setSpaceSheet(false);
                  api.enterRoot(space.root_node_id, space.name);
                }}
              >
                <NameText name={space.name} />
              </button>
            ))}
          </div>
        </Sheet>
      )}
      {active && cellularHold && (
        <CellularBar
          job={cellularHold}
          onDrop={() => setCellularHold(null)}
          onGo={() => {
            setPending(cellularHold);
            setCellularHold(null);
          }}
        />
      )}
      {/* The sheet's mask lies over every cover: while the target is picked the sheet steps aside,
          and comes back with the picked folder. */}
      {active && pending && !picker && (
        <ConfirmUpload job={pending} blocked={blocked} onRetarget={() => setPicker({ kind: 'upload' })} onCancel={() => setPending(null)} onStart={() => startUpload(pending)} />
      )}
      {active && picker && (
        <FolderPicker
          title={picker.kind === 'move' ? '移动到' : '上传到'}
          rootId={root.id}
          rootName={root.name}
          blocked={picker.kind === 'move' ? picker.ids : []}
          onClose={() => setPicker(null)}
          onPick={(id, name) => {
            setPicker(null);
            if (picker.kind === 'move') void ops.move(picker.ids, id);
            else setPending((job) => (job ? { ...job, parentId: id, parentName: name } : job));
          }}
        />
      )}
      {active && office && <OfficeWizard draft={office} parentId={folderId} onDraft={setOffice} onCreated={officeCreated} />}
      {active && conflicts.current && <ConflictSheet choices={conflicts.current} onAnswer={conflicts.answer} />}
    </div>
  );
});
