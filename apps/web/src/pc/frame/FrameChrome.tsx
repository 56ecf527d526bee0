// The frame's chrome around the page: the sidebar, the top bar with the crumbs and the
// selection's actions, and the toolbar. Everything it shows follows from the registered page's
// facts and the current folder; it never asks which page is on screen.

import { useState, type ReactNode } from 'react';
import { canTrashNode, hasPerm, PERM, SPACE_ROLE } from '@harbex/shared';
import { formatBytes, isInImWebview, resolveAvatar, type Space } from '@harbex/core';
import { PERSONAL_ROOT_ID } from '@harbex/core/files';
import { folderCollabNote, NAV_LABELS, permFace, Sidebar, type CrumbItem, type NavKey, type SidebarProps } from '@harbex/ui';
import { useFolderActions } from '../../app/files/useFolderActions';
import { useHasCollab } from '../../app/collaborators/useHasCollab';
import { useCurrentFolder, useLists, useSignedIn, useToastFn, useUploads } from '../../app/frame/FrameContext';
import { useRealtimeState } from '../../app/realtime/realtimeState';
import { useSessionActions } from '../../app/session/useSessionActions';
import { useDownloads } from '../../app/transfers/useDownloads';
import { uploadTargetChain, type BrowsingFacts } from '../../app/upload/uploadTargets';
import { useProductName } from '../../productName';
import { accountFace } from '../../app/identity/accountFace';
import { useProfileEditor } from '../identity/useProfileEditor';
import { hiddenKeys } from '../pages/registry';
import { SpaceManageDialog } from '../pages/teams/SpaceManageDialog';
import type { HostFacts, PageFacts, PcPage } from '../pages/types';
import { useFrameDialogs, useListPresentation, usePageNav, useSearch, useSpaceBrowsing } from './PcFrameContext';
import { Toolbar } from './Toolbar';
import { TopBar } from './TopBar';
import { ALL_NAV_KEYS } from './usePcFrame';
import { useRowDialogs } from '../tags/RowDialogs';

export interface ChromeProps {
  page: PcPage | null;
  facts: PageFacts;
  host: HostFacts;
  /** The registered pages. */
  pages: Readonly<Partial<Record<NavKey, PcPage>>>;
}

/** Whether the user is browsing a folder now: not searching, on a page that is the folder browser. */
export function useBrowsingFacts(page: PcPage | null, facts: PageFacts): BrowsingFacts {
  const folder = useCurrentFolder();
  const search = useSearch();
  return {
    browsingFiles: !search.search && !!page?.browses?.(facts),
    folderId: folder.folderId,
    folderPerm: folder.folderPerm,
    path: folder.path,
  };
}

export interface SidebarExtras {
  badges: Record<string, number>;
  tags: { tags: { name: string; color: string }[]; deleteTag: (name: string) => void };
  /** The waiting and done marks of pages that work while hidden. */
  signals?: SidebarProps['signals'];
}

export function FrameSidebar({ page, facts, host, pages, badges, tags, signals }: ChromeProps & SidebarExtras) {
  const { me } = useSignedIn();
  const nav = usePageNav();
  const uploads = useUploads();
  const browsing = useBrowsingFacts(page, facts);
  const productName = useProductName();
  const rowDialogs = useRowDialogs();
  const hasCollab = useHasCollab(useLists().epoch);
  // A colleague's folder, opened from the collaboration list, is not "我的文件": the sidebar marks 协作.
  const root = useCurrentFolder().path[0]?.id ?? PERSONAL_ROOT_ID;
  const inColleagueFolder = nav.nav === 'files' && root !== PERSONAL_ROOT_ID;
  return (
    <Sidebar
      current={inColleagueFolder ? 'tags' : nav.nav}
      onChange={nav.go}
      features={me.features}
      quota={me.quota}
      productName={productName}
      onUpload={() => uploads.openDialog(uploadTargetChain(browsing))}
      hiddenKeys={hiddenKeys(ALL_NAV_KEYS, host, pages)}
      badges={badges}
      signals={signals}
      tags={tags.tags}
      onDeleteTag={tags.deleteTag}
      activeTag={rowDialogs.activeTag}
      onOpenTag={rowDialogs.openTag}
      onCreateTag={rowDialogs.createTag}
      showCollab={hasCollab}
      collabActive={(nav.nav === 'tags' && rowDialogs.collabNav) || inColleagueFolder}
      onOpenCollab={rowDialogs.openCollab}
    />
  );
}

export function FrameTopBar({ page, facts, transfers, bell }: ChromeProps & { transfers: { active: number; onOpen: () => void }; bell?: ReactNode }) {
  const realtime = useRealtimeState();
  const { me, setMe } = useSignedIn();
  const folder = useCurrentFolder();
  const nav = usePageNav();
  const search = useSearch();
  const space = useSpaceBrowsing();
  const { checked, setChecked } = useListPresentation();
  const dialogs = useFrameDialogs();
  const downloads = useDownloads();
  const folderActions = useFolderActions();
  const session = useSessionActions();
  const browses = !!page?.browses?.(facts);
  const browsing = useBrowsingFacts(page, facts);
  const profile = useProfileEditor(me, setMe, useToastFn());
  const im = isInImWebview();
  const face = accountFace(me, im);

  // Selection actions: moving and deleting only within the folder on screen.
  const listed = new Map(folder.nodes.map((n) => [n.id, n]));
  const picked = [...checked];
  const inFolder = browsing.browsingFiles && picked.length > 0 && picked.every((id) => listed.has(id));
  const pickedNodes = inFolder ? picked.map((id) => listed.get(id)!) : [];
  const selection = {
    count: picked.length,
    onPack:
      !inFolder || pickedNodes.every((n) => hasPerm(n.perm, PERM.DOWNLOAD))
        ? () => void downloads.pack(picked, picked.map((id) => listed.get(id)?.name ?? ''))
        : undefined,
    onMove: inFolder && pickedNodes.every((n) => n.owner_id === me.id) ? () => dialogs.move(picked) : undefined,
    onDelete: inFolder && pickedNodes.every((n) => canTrashNode(n, me.id)) ? () => folderActions.batchDelete(picked) : undefined,
  };

  const { collabNav, activeTag } = useRowDialogs();
  const pageLabel = nav.nav === 'tags' && (collabNav || activeTag) ? (collabNav ? '协作' : `标签 · ${activeTag}`) : NAV_LABELS[nav.nav];
  const crumbs: CrumbItem[] = browses ? folder.path.map((p) => ({ id: p.id, name: p.name })) : [{ id: nav.nav, name: pageLabel }];
  const gotoCrumb = (id: string) => {
    folder.goto(id);
    setChecked(new Set());
    search.clear();
  };

  return (
    <TopBar
      crumbs={crumbs}
      onCrumb={browses ? gotoCrumb : undefined}
      onAllSpaces={facts.space && space.count > 1 ? space.leave : undefined}
      search={search}
      selection={selection}
      realtime={realtime}
      transfers={transfers}
      bell={bell}
      account={{
        im,
        me,
        face: { name: face.name, avatarUrl: resolveAvatar(face.avatarUrl) },
        profile,
        onLogout: session.logout,
        onReauthorize: im ? session.reauthorize : undefined,
      }}
    />
  );
}

export function FrameToolbar({ page, facts }: ChromeProps) {
  const { me } = useSignedIn();
  const folder = useCurrentFolder();
  const search = useSearch();
  const list = useListPresentation();
  const dialogs = useFrameDialogs();
  const uploads = useUploads();
  const browsing = useBrowsingFacts(page, facts);
  const inSpace = !!facts.space;
  const known = folder.folderPerm >= 0;
  const writable = known && hasPerm(folder.folderPerm, PERM.EDIT);
  // Rows kept from the last listing while the service is away say so before anything else.
  const keptNotice = browsing.browsingFiles ? folder.notice : null;
  const collabNote = browsing.browsingFiles ? folderCollabNote(folder.folderCollab, folder.folderPerm, me.name) : null;
  const face = permFace(folder.folderPerm);
  const readOnly =
    browsing.browsingFiles && known && !writable
      ? inSpace
        ? { text: '只读，不能上传或新建', tip: '团队空间默认只读，不能上传或新建。请联系租户管理员在管理后台或「成员与授权」中开通上传权限。' }
        : { text: `当前权限：${face.short}，不能上传`, tip: `当前协作权限是「${face.short}」。${face.detail}` }
      : null;
  const offersModes = !!search.search || !!page?.modes?.(facts);
  const lists = useLists();
  const toast = useToastFn();
  const [managing, setManaging] = useState<Space | null>(null);
  // Out of the space he is browsing, the user goes back to the list of the spaces he still has.
  const { leave: leaveSpace } = useSpaceBrowsing();
  const manageable = browsing.browsingFiles && facts.space?.my_role === SPACE_ROLE.ADMIN ? facts.space : null;

  return (
    <>
      <Toolbar
        mode={offersModes ? { value: list.mode, onChange: list.setMode } : undefined}
        search={search}
        onUp={browsing.browsingFiles && folder.path.length > 1 ? () => (list.setChecked(new Set()), folder.up()) : undefined}
        onNewFolder={browsing.browsingFiles && writable ? dialogs.newFolder : undefined}
        onNewOffice={browsing.browsingFiles && writable ? dialogs.newOffice : undefined}
        onUploadHere={browsing.browsingFiles && writable && page?.uploadHere?.(facts) ? () => uploads.openDialog(uploadTargetChain(browsing)) : undefined}
        onManageSpace={manageable ? () => setManaging(manageable) : undefined}
        note={collabNote}
        status={keptNotice}
        readOnly={readOnly}
      />
      {managing && (
        <SpaceManageDialog space={managing} formatBytes={formatBytes} onToast={toast} onClose={() => setManaging(null)} onChanged={lists.bump} meId={me.id} onLeft={leaveSpace} />
      )}
    </>
  );
}
