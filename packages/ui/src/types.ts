// The shapes the controls draw. Records come from the service's data model; the controls name
// only the fields they read, so search results and other node-like records fit as they are.
import type { AuthMe, ClassificationLevel, FolderListing, Node } from '@harbex/core';
import type { NodeSort, SortOrder } from '@harbex/shared';

/** A file or folder as the list draws it. */
export type FileNode = Pick<Node, 'id' | 'name' | 'node_type' | 'size' | 'perm' | 'mtime'> &
  Partial<
    Pick<
      Node,
      | 'category' | 'ext' | 'starred' | 'followed' | 'tags' | 'comment_count' | 'collaborators' | 'collab_by'
      | 'collab_inherited' | 'editing' | 'creator_name' | 'creator_id' | 'space_id' | 'classification'
      | 'classification_name' | 'classification_color' | 'edit_mode' | 'content_status' | 'lock'
    >
  >;

/** A collaboration as a folder listing reports it. */
export type CollabInfo = Partial<Pick<FolderListing, 'collaborators' | 'collab_by' | 'collab_inherited'>>;

export type { ClassificationLevel };

/** The parts of the signed-in user that the chrome reads. */
export type ChromeUser = Partial<Pick<AuthMe, 'email' | 'email_verified' | 'must_verify_email' | 'clearance' | 'classification_levels'>>;

export type ListSort = NodeSort;
export type { SortOrder };

export type ViewMode = 'list' | 'grid';
export type ToastKind = 'ok' | 'warn' | 'err';

export interface ToastItem {
  id: number;
  text: string;
  kind: ToastKind;
}

export interface MoreItem {
  key: string;
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export interface CrumbItem {
  id: string;
  name: string;
}

/** A box on screen, as getBoundingClientRect gives it. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}
