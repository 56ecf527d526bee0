export * as commentText from './commentText';
export { insertMentionNames, type CommentDraftCheck, type CommentPiece } from './commentText';
export { mayComment } from './rights';
