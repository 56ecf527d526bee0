// The signed-in frame: sidebar, top bar, toolbar, the page's view and the preview pane. Every
// data hook lives here, so it all ends when the user signs out and the frame unmounts.

import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  authApi,
  desktopShell,
  isInImWebview,
  meApi,
  needsEmailBind,
  nodeApi,
  pageEnv,
  reauthorize,
  resolveAvatar,
  setProductName,
  type AuthMe,
  type Node,
  type Preferences,
  type Space,
  type UploadPick,
  type UserTag,
} from '@harbex/core';
import { OWNER_PERM, PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files/listing';
import { canTrashNode, hasPerm, PERM } from '@harbex/shared';
import {
  ConfirmDialog,
  folderCollabNote,
  NAV_LABELS,
  permFace,
  Sidebar,
  Toasts,
  TransferDrawer,
  TransfersView,
  useToast,
  type ControlAction,
  type CrumbItem,
  type NavKey,
  type ViewMode,
} from '@harbex/ui';
import { useProductName } from '../productName';
import { useRealtime } from '../useRealtime';
import { Content, FLAT_LOADERS, FlatListView } from './ContentView';
import { NewFolderDialog } from './dialogs/NewFolderDialog';
import { accountFace } from './identity/accountFace';
import { InviteBanner } from './identity/InviteBanner';
import { SecurityDialog } from './identity/SecurityDialog';
import { useProfileEditor } from './identity/useProfileEditor';
import { FolderPickerDialog } from './pickers';
import { TopBar } from './TopBar';
import { Toolbar } from './Toolbar';
import { uploadPort, UploadDialog, useNameConflict, useUpload } from './upload';
import { runUploadFlow, type UploadFlowArgs } from './uploadFlow';
import { dropTargetId, uploadTargetChain, type FolderCrumb } from './uploadTargets';
import { useAppActions, type PendingConfirm } from './useAppActions';
import { useFiles } from './useFiles';
import { useSearchBox } from './useSearchBox';
import { useShellEvents } from './useShellEvents';
import { useTransferCenter } from './useTransferCenter';
import { FileControl } from './views/FileControl';
import { FileView } from './views/FileViews';
import { PreviewPane } from './panels/preview';
import { SearchView } from './views/SearchView';
import { SpacesView } from './views/SpacesView';

export interface AppShellProps {
  me: AuthMe;
  /** A public share token found in the address at sign-in. */
  incomingShare?: string | null;
  onShareLatched?: () => void;
}

/** Pages whose views the frame mounts; the sidebar offers no other. */
const MOUNTED_PAGES: ReadonlySet<NavKey> = new Set<NavKey>(['files', 'recent', 'favorites', 'teams', 'transfers']);
const ALL_PAGES: readonly NavKey[] = ['files', 'ask', 'recent', 'favorites', 'follows', 'teams', 'shares', 'notifications', 'transfers', 'trash', 'settings'];
const MODE_PAGES: ReadonlySet<NavKey> = new Set<NavKey>(['files', 'recent', 'favorites', 'tags']);

export function AppShell({ me: initialMe }: AppShellProps) {
  const [me, setMe] = useState(initialMe);
  const im = isInImWebview();
  const { items: toastItems, push: toast } = useToast();
  const [prefs, setPrefs] = useState<Preferences>({});
  const files = useFiles(PERSONAL_ROOT_ID, prefs.default_sort);
  const [nav, setNav] = useState<NavKey>('files');
  const [mode, setMode] = useState<ViewMode>('list');
  const [checked, setChecked] = useState<Set<string>>(() => new Set());
  const [activeSpace, setActiveSpace] = useState<Space | null>(null);
  const [spacesCount, setSpacesCount] = useState(0);
  const [listsEpoch, setListsEpoch] = useState(0);
  const [previewNode, setPreviewNode] = useState<Node | null>(null);
  const [confirm, setConfirm] = useState<PendingConfirm | null>(null);
  const [newFolderOpen, setNewFolderOpen] = useState(false);
  const [moveIds, setMoveIds] = useState<string[] | null>(null);
  const [control, setControl] = useState<{ action: ControlAction; node: Node } | null>(null);
  const [myTags, setMyTags] = useState<UserTag[]>([]);
  const search = useSearchBox();

  const bumpEpoch = useCallback(() => setListsEpoch((n) => n + 1), []);
  const clearChecked = useCallback(() => setChecked(new Set()), []);
  const inSpace = nav === 'teams' && !!activeSpace;
  const browsingFiles = !search.search && (nav === 'files' || inSpace);

  useEffect(() => {
    meApi.getPreferences().then(setPrefs, () => undefined);
    nodeApi.listMyTags().then(setMyTags, () => undefined);
  }, []);

  useEffect(() => {
    setProductName(me.product_name);
  }, [me.product_name]);

  useEffect(() => {
    // Settings an administrator changed (the screen watermark above all) apply without a reload.
    const onVisible = () => {
      if (document.visibilityState === 'visible') authApi.me().then(setMe, () => undefined);
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, []);

  const endSearch = search.clear;

  // Uploads: the engine, the name-clash question and the one flow every source ends in.
  const [uploadTarget, setUploadTarget] = useState<FolderCrumb[] | null>(null);
  const [shellSeed, setShellSeed] = useState<UploadPick[] | null>(null);
  const folderId = files.folderId;
  const refreshFiles = files.refresh;
  const upload = useUpload(me.id, (parentId) => {
    if (parentId === folderId) void refreshFiles();
  });
  const transfers = useTransferCenter(upload, toast);
  const refreshTasks = transfers.tasks.refresh;

  const switchNav = useCallback(
    (key: NavKey) => {
      // A page whose view this frame does not mount is not offered, from the shell either.
      if (!MOUNTED_PAGES.has(key)) return;
      endSearch();
      setPreviewNode(null);
      bumpEpoch();
      if (key === 'teams' && me.has_org === false) {
        setNav('files');
        return;
      }
      if (key === 'files') {
        files.enterRoot(PERSONAL_ROOT_ID, ROOT_LABEL);
        setNav('files');
        return;
      }
      if (key === 'teams') {
        if (activeSpace) files.enterRoot(activeSpace.root_node_id, activeSpace.name);
        setNav('teams');
        return;
      }
      if (key === 'transfers') void refreshTasks();
      // Crumbs and uploads of other pages must not stay inside the space.
      if (activeSpace) files.enterRoot(PERSONAL_ROOT_ID, ROOT_LABEL);
      setNav(key);
    },
    [activeSpace, bumpEpoch, endSearch, files, me.has_org, refreshTasks],
  );

  const showFiles = useCallback(() => {
    setNav('files');
    endSearch();
  }, [endSearch]);

  const enterSpace = (space: Space) => {
    setActiveSpace(space);
    files.enterRoot(space.root_node_id, space.name);
    setNav('teams');
    endSearch();
  };

  const leaveSpace = () => {
    setActiveSpace(null);
    setPreviewNode(null);
    endSearch();
  };

  const gotoCrumb = (id: string) => {
    files.goto(id);
    clearChecked();
    endSearch();
    if (!inSpace) setNav('files');
  };

  const actions = useAppActions({
    files,
    toast,
    confirm: setConfirm,
    bumpEpoch,
    setPreview: setPreviewNode,
    clearChecked,
    showFiles,
    reloadTasks: () => void refreshTasks(),
  });

  const facts = { browsingFiles, folderId: files.folderId, folderPerm: files.folderPerm, path: files.path };

  const conflict = useNameConflict();
  const port = useMemo(() => uploadPort(upload, conflict.choose), [upload, conflict.choose]);
  const doUpload = (args: UploadFlowArgs) => {
    const shell = desktopShell();
    return runUploadFlow(
      {
        port,
        folderOnScreen: () => files.folderId,
        onTeamsPage: () => nav === 'teams',
        reloadListing: files.refresh,
        closeDialog: () => {
          setUploadTarget(null);
          setShellSeed(null);
        },
        openDrawer: transfers.openDrawer,
        toast,
        showWindow: shell?.show ? () => shell.show!() : undefined,
        notify: shell?.notify ? (body) => shell.notify!(body) : undefined,
        ackExplorerUpload: shell?.ackExplorerUpload ? (paths) => shell.ackExplorerUpload!(paths) : undefined,
        refreshSync: shell?.refreshSync ? () => shell.refreshSync!() : undefined,
      },
      args,
    );
  };
  const events = useShellEvents({
    files,
    toast,
    bumpEpoch,
    switchNav,
    showFiles,
    endSearch,
    closePreview: () => setPreviewNode(null),
    previewNode,
    replacePreview: setPreviewNode,
    openReceivedShares: () => {
      endSearch();
      setPreviewNode(null);
      if (activeSpace) files.enterRoot(PERSONAL_ROOT_ID, ROOT_LABEL);
      bumpEpoch();
    },
    openComments: () => undefined,
    openShare: () => undefined,
    openUploadDialog: (chain, seed) => {
      setUploadTarget(chain);
      if (seed) setShellSeed(seed);
    },
    uploadDialogOpen: !!uploadTarget,
    seedUploadDialog: setShellSeed,
    upload: doUpload,
    dropTargetId: () => dropTargetId(facts),
  });

  const realtime = useRealtime({ enabled: true, onEvent: events.onRealtime, onFallbackTick: events.onFallbackTick });

  const profile = useProfileEditor(me, setMe, toast);
  const face = accountFace(me, im);
  const productName = useProductName();
  const tagColors = useMemo(() => Object.fromEntries(myTags.map((t) => [t.name, t.color])), [myTags]);

  // Selection actions of the top bar.
  const listed = new Map(files.nodes.map((n) => [n.id, n]));
  const picked = [...checked];
  const inFolder = browsingFiles && picked.length > 0 && picked.every((id) => listed.has(id));
  const pickedNodes = inFolder ? picked.map((id) => listed.get(id)!) : [];
  const selection = {
    count: picked.length,
    onPack:
      !inFolder || pickedNodes.every((n) => hasPerm(n.perm, PERM.DOWNLOAD))
        ? () => void actions.pack(picked, picked.map((id) => listed.get(id)?.name ?? ''))
        : undefined,
    onMove: inFolder && pickedNodes.every((n) => n.owner_id === me.id) ? () => setMoveIds(picked) : undefined,
    onDelete: inFolder && pickedNodes.every((n) => canTrashNode(n, me.id)) ? () => actions.batchDelete(picked) : undefined,
  };

  // Crumbs.
  let crumbs: CrumbItem[];
  if (nav === 'files' || inSpace) crumbs = files.path.map((p) => ({ id: p.id, name: p.name }));
  else crumbs = [{ id: nav, name: NAV_LABELS[nav] }];

  const writable = files.folderPerm >= 0 && hasPerm(files.folderPerm, PERM.EDIT);
  const known = files.folderPerm >= 0;
  const collabNote = browsingFiles ? folderCollabNote(files.folderCollab, files.folderPerm) : null;
  const short = permFace(files.folderPerm).short;
  const readOnly =
    browsingFiles && known && !writable
      ? inSpace
        ? { text: '只读，不能上传或新建', tip: '团队空间默认只读，不能上传或新建。请联系租户管理员在管理后台或「成员与授权」中开通上传权限。' }
        : { text: `当前权限：${short}，不能上传`, tip: `当前协作权限是「${short}」。${permFace(files.folderPerm).detail}` }
      : null;

  const hidden = ALL_PAGES.filter((k) => !MOUNTED_PAGES.has(k) || (k === 'teams' && me.has_org === false));
  const levels = me.classification_levels ?? [];
  const clearance = me.clearance ?? 0;
  const listCommon = {
    mode,
    checked,
    onCheckedChange: setChecked,
    density: prefs.density,
    tagColors,
    viewerId: me.id,
    onOpen: actions.open,
    onDownload: actions.download,
    onToggleStar: (n: Node) => void actions.star(n),
  };

  let view;
  if (search.search) {
    view = <SearchView {...listCommon} query={search.search} onMeta={search.setMeta} onLocate={(n) => void actions.locate(n)} />;
  } else if (nav === 'files' || inSpace) {
    view = (
      <FileView
        {...listCommon}
        nodes={files.nodes}
        loading={files.loading}
        error={files.error}
        sort={files.sort}
        order={files.order}
        onSort={(s) => (s === files.sort ? files.toggleOrder() : files.setSort(s))}
        onTrash={actions.trash}
        onCopy={(n) => void actions.copy(n)}
        onCommitRename={actions.commitRename}
        onControl={(action, node) => setControl({ action, node })}
        classEnabled={levels.length > 0 && clearance > 0}
        showComments={inSpace}
        quietInheritedCollab={!!collabNote}
        emptyText={
          known && !writable
            ? inSpace
              ? '空间里还没有文件。默认只读，上传请联系租户管理员开通权限。'
              : `当前协作权限是「${short}」，不能在这里上传或新建。`
            : undefined
        }
      />
    );
  } else if (nav === 'teams') {
    view = <SpacesView key={listsEpoch} onEnter={enterSpace} onCount={setSpacesCount} />;
  } else if (nav === 'recent' || nav === 'favorites') {
    view = (
      <FlatListView
        key={`${nav}:${listsEpoch}`}
        {...listCommon}
        load={FLAT_LOADERS[nav]}
        emptyText={nav === 'recent' ? '最近没有访问过文件' : '还没有收藏的文件'}
        onLocate={(n) => void actions.locate(n)}
      />
    );
  } else if (nav === 'transfers') {
    view = <TransfersView {...transfers.page} />;
  }

  return (
    <div className="app app-with-status">
      <div className="app-body">
        <Sidebar
          current={nav}
          onChange={switchNav}
          features={me.features}
          quota={me.quota}
          productName={productName}
          onUpload={() => setUploadTarget(uploadTargetChain(facts))}
          hiddenKeys={hidden}
          badges={{ transfers: transfers.active }}
          tags={myTags}
          onDeleteTag={(tag) => actions.deleteTag(tag)}
        />
        <div className={`main${previewNode ? ' preview-open' : ''}`}>
          {me.has_org === false && <InviteBanner onAccepted={() => pageEnv.reload()} />}
          <TopBar
            crumbs={crumbs}
            onCrumb={nav === 'files' || inSpace ? gotoCrumb : undefined}
            onAllSpaces={inSpace && spacesCount > 1 ? leaveSpace : undefined}
            search={search}
            selection={selection}
            realtime={realtime}
            transfers={{ active: transfers.active, onOpen: transfers.openDrawer }}
            account={{
              im,
              me,
              face: { name: face.name, avatarUrl: resolveAvatar(face.avatarUrl) },
              profile,
              onLogout: actions.logout,
              onReauthorize: im
                ? () =>
                    setConfirm({
                      title: '重新授权',
                      description: '将退出当前账号，并改用 IM 里现在登录的账号。切换账号后，请先在 IM 登录新账号，再回到这里确认。',
                      action: () => reauthorize().catch(() => undefined),
                    })
                : undefined,
            }}
          />
          <Toolbar
            mode={search.search || MODE_PAGES.has(nav) || inSpace ? { value: mode, onChange: setMode } : undefined}
            search={search}
            onUp={browsingFiles && files.path.length > 1 ? () => (clearChecked(), files.up()) : undefined}
            onNewFolder={browsingFiles && writable ? () => setNewFolderOpen(true) : undefined}
            onUploadHere={inSpace && browsingFiles && writable ? () => setUploadTarget(uploadTargetChain(facts)) : undefined}
            note={collabNote}
            readOnly={readOnly}
          />
          <div className="content-row">
            <Content>{view}</Content>
            {previewNode && <PreviewPane node={previewNode} onClose={() => setPreviewNode(null)} onDownload={actions.download} />}
          </div>
        </div>
      </div>
      {uploadTarget && (
        <UploadDialog
          path={uploadTarget}
          seed={shellSeed}
          onSeedTaken={() => setShellSeed(null)}
          onClose={() => {
            setUploadTarget(null);
            setShellSeed(null);
          }}
          onUpload={(targetId, picks) => void doUpload({ targetId, picks })}
        />
      )}
      <TransferDrawer {...transfers.drawer} />
      {conflict.dialog}
      {newFolderOpen && <NewFolderDialog onCreate={actions.createFolder} onClose={() => setNewFolderOpen(false)} />}
      {moveIds && (
        <FolderPickerDialog
          title={`移动 ${moveIds.length} 项到…`}
          rootId={files.folderId}
          rootName={files.path[files.path.length - 1]?.name || ROOT_LABEL}
          rootPerm={files.folderPerm}
          initialChain={files.path.map((p, i) => ({
            id: p.id,
            name: p.name,
            perm: i === files.path.length - 1 ? files.folderPerm : p.id === PERSONAL_ROOT_ID ? OWNER_PERM : -1,
          }))}
          exclude={moveIds}
          onClose={() => setMoveIds(null)}
          onPick={(target) => {
            const ids = moveIds;
            setMoveIds(null);
            void actions.batchMove(ids, target);
          }}
        />
      )}
      {control && (
        <FileControl
          action={control.action}
          node={control.node}
          clearance={clearance}
          levels={levels}
          onClose={() => setControl(null)}
          onChanged={() => void files.refresh()}
          onToast={toast}
        />
      )}
      {needsEmailBind(me) && <SecurityDialog kind="bind" me={me} forced onClose={() => undefined} onChanged={setMe} />}
      {confirm && (
        <ConfirmDialog
          title={confirm.title}
          description={confirm.description}
          danger={confirm.danger}
          confirmText={confirm.confirmText}
          onCancel={() => setConfirm(null)}
          onConfirm={() => {
            const pending = confirm;
            setConfirm(null);
            void pending.action();
          }}
        />
      )}
      <Toasts items={toastItems} />
    </div>
  );
}
