// The screens the stack can show, by kind. A kind is added here once its screen exists; the
// frame refuses to push a kind without an entry.

import { lazy, type ComponentType } from 'react';
import type { ScreenId, ScreenOf } from '../frame/types';
import { CollabScreen } from './people/CollabScreen';
import { ShareFormScreenView, ShareLogScreenView } from './share/views';
import { NodeTagsScreenView } from './tags/NodeTagsScreen';
import { CommentsScreenView, VersionsScreenView } from './comments';
import {
  CollabFilesScreenView,
  NotesScreenView,
  RecentScreenView,
  SearchScreenView,
  StarredScreenView,
  TagScreenView,
  TagsScreenView,
  TransfersScreenView,
  TrashScreenView,
} from './lists';

export type ScreenView<K extends ScreenId> = ComponentType<{ screen: ScreenOf<K> }>;

export type ScreenViews = { readonly [K in ScreenId]?: ScreenView<K> };

// The viewer and the editor carry the Markdown renderer and the document server's glue: they load
// when first opened, so the phone's first page stays small.
const PreviewScreenView = lazy(() => import('./preview/PreviewScreen').then((m) => ({ default: m.PreviewScreenView })));
const EditScreenView = lazy(() => import('./preview/OfficeEditScreen').then((m) => ({ default: m.EditScreenView })));

export const SCREEN_VIEWS: ScreenViews = {
  preview: PreviewScreenView,
  edit: EditScreenView,
  collab: CollabScreen,
  comments: CommentsScreenView,
  versions: VersionsScreenView,
  search: SearchScreenView,
  transfers: TransfersScreenView,
  notes: NotesScreenView,
  recent: RecentScreenView,
  starred: StarredScreenView,
  tags: TagsScreenView,
  tag: TagScreenView,
  collabFiles: CollabFilesScreenView,
  trash: TrashScreenView,
  shareForm: ShareFormScreenView,
  shareLog: ShareLogScreenView,
  nodeTags: NodeTagsScreenView,
};
