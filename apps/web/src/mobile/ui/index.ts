// The phone's shared controls and node rules: every mobile screen builds on these.

export {
  canComment,
  canDownload,
  canEdit,
  canManage,
  canOfficeEdit,
  canPreviewNode,
  canTrash,
  canUploadFolder,
  copyText,
  folderCanWrite,
  hasCollab,
  HOME_PREVIEW_DEFAULT,
  HOME_PREVIEW_MAX,
  HOME_PREVIEW_MIN,
  homePreviewChoices,
  homePreviewCount,
  inCollab,
  initialOf,
  inkOn,
  isCellular,
  isCollabFile,
  isFolder,
  isOfficeDocument,
  isTeamNode,
  ownsNode,
  ROOT_ID,
  TAG_PALETTE,
  uploadBlocked,
} from './rules';
export {
  collabAvatars,
  collabFlag,
  editMarkText,
  MAX_ROW_AVATARS,
  MAX_ROW_TAGS,
  rowMeta,
  rowTags,
  statusMarks,
  tagColorMap,
  uploaderText,
  type MarkKind,
  type RowMeta,
  type RowTag,
  type StatusMark,
} from './rowText';
export { BTN, EDGE, LONG_PRESS_MS, MAX_SWIPE_BUTTONS, MOVE_PX, swipeWidth, useRowGesture, type RowGesture, type RowGestureOptions } from './rowGesture';
export { FileRow, type FileRowProps, type RowDensity, type SwipeAction } from './FileRow';
export { BackTitle, Page, type BackTitleProps, type PageProps } from './Page';
export { ActionList, Sheet, type ActionItem, type ActionListProps, type SheetProps } from './Sheet';
export { installTapGuard, useTapGuard } from './tapGuard';
export { EXIT_BODY, EXIT_TITLE, ExitButton, type ExitButtonProps } from './ExitButton';
export { EmptyState, FailState, SkeletonList, type EmptyStateProps, type FailStateProps, type SkeletonListProps, type StateAction } from './states';
export { SKELETON_DELAY, SLOW_AFTER, useDelayed, useSlow } from './timing';
export { Field, Seg, SwitchRow, type FieldProps, type SegOption, type SegProps, type SwitchRowProps } from './form';
export {
  BackIcon,
  BellIcon,
  CheckIcon,
  ChevronRightIcon,
  CloseIcon,
  ExitIcon,
  FileGlyph,
  FolderIcon,
  MoreIcon,
  PlusIcon,
  SearchIcon,
  SortIcon,
  TransferIcon,
  type IconProps,
} from './icons';
