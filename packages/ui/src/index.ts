// The interface package: the file list, the shared controls and the chrome of the signed-in
// frame. The shared style sheet is "@harbex/ui/styles/index.css".
export type {
  Box,
  ChromeUser,
  ClassificationLevel,
  CollabInfo,
  CrumbItem,
  FileNode,
  ListSort,
  MoreItem,
  Size,
  SortOrder,
  ToastItem,
  ToastKind,
  ViewMode,
} from './types';

export { useRowWindow, WINDOW_MIN, type RowWindow } from './filelist/rowWindow';
export { FileList, MARQUEE_START_PX, SKELETON_DELAY_MS, type FileListCommonProps, type FileListProps, type FilesVariantProps, type TrashVariantProps } from './filelist/FileList';
export { canUrge, moreEntries, rowIcons, type ControlAction, type FileRowActions, type RowActionContext, type TrashRowActions } from './filelist/rowActions';
export { DOUBLE_CLICK_MS, HINT_WINDOW_MS, REOPEN_GUARD_MS, type ListVariant } from './filelist/selection';
export { checkRename, FORBIDDEN_NAME_CHARS, NAME_EMPTY, NAME_ILLEGAL, NAME_TOO_LONG, splitForRename } from './filelist/renameRules';

export { Modal, type ModalProps } from './Modal';
export { backTopLayer, useDialogKeys, useMaskClose, type DialogKeysOptions } from './dialogFocus';
export { ModalLayer, type ModalLayerProps } from './ModalLayer';
export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export { TOAST_MS, Toasts, useToast } from './toast';
export { ActBtn, ActIcon, ActPaths, type ActBtnProps } from './ActBtn';
export { MoreMenu, type MoreMenuProps } from './MoreMenu';
export { Breadcrumb, type BreadcrumbProps } from './Breadcrumb';
export { NameText, visibleName, type NameTextProps } from './nameText';
export { FileIcon, type FileIconProps } from './FileIcon';
export { fileKindOf, type FileKind, type FileKindName } from './fileKind';
export { COLLAB_TAG_COLOR, DEFAULT_TAG_COLOR, inkOn, TAG_COLORS } from './tagColors';
export { hasCollab, inCollab, inOwnDrive, isFile, isTeamNode } from './nodeRules';
export { COLLAB_TAG, editingLabel } from './filelist/marks';
export { ClearanceChip, userClearance } from './clearance';
export { folderCollabNote, listPermFace, permFace, type PermFace } from './permText';
export { useTip } from './Tip';
export { Portal } from './portal';
export { useDismiss } from './dismiss';
export { onTabListKeyDown, tabStop } from './tabKeys';
export {
  boxOf,
  hoverListPlacement,
  moreMenuPlacement,
  selectListPlacement,
  tagPopoverPlacement,
  tipPlacement,
  type ListPlacement,
  type PanelPlacement,
  type Point,
} from './placement';

export { badgeText, bellLabel, NAV_GROUPS, NAV_LABELS, type NavEntry, type NavGroup, type NavKey } from './nav';
export { canUploadWith, Sidebar, type NavSignal, type SidebarProps, type SidebarQuota } from './Sidebar';
export { TagPopover, type SidebarTag, type TagPopoverProps } from './TagPopover';
export { AppMark } from './AppMark';
export { AccountMenu, needsEmailVerify, type AccountMenuProps, type ProfileEditorHandle } from './AccountMenu';
export { Switch, type SwitchProps } from './Switch';
export { Select, type SelectOption, type SelectProps } from './Select';
export { OTP_LENGTH, OtpInput, type OtpInputProps } from './OtpInput';
export { passwordChecks, type PasswordCheck } from './passwordChecks';
export { DateTimeField, type DateTimeFieldProps } from './DateTimeField';
export { clampToBounds, dateTimeLabel, formatLocalDateTime, parseLocalDateTime } from './dateTime';
export { BellIcon, FolderMark, LineIcon, LinkIcon, LockIcon, NavIcon, SearchIcon, TransferIcon, UploadIcon, WarnMark } from './icons';
export { DRAG_REGION_ATTR } from './shell';
export { useHeldFor, useHideOnScroll, useLatest } from './hooks';
export * from './loading';
export * from './transfers';
export { Drawer, type DrawerProps } from './Drawer';
