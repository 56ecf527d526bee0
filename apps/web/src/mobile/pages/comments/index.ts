// The comment thread and the version history of a file.
export { CommentsScreen, CommentsScreenView, REPLIES_SHOWN, type CommentsScreenProps } from './CommentsScreen';
export { VersionsScreen, VersionsScreenView, VERSIONS_PAGE_SIZE, type VersionsScreenProps } from './VersionsScreen';
export { AVATAR_COLORS, avatarColor } from './avatarColor';
