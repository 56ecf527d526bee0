export * as commentText from './commentText';
export { insertMentionNames, type CommentDraftCheck, type CommentPiece } from './commentText';
