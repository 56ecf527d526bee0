// The stack screens of the phone's lists, as the frame's registry takes them: each reads its
// record and goes back through the frame.

import { useMobile } from '../../frame/MobileContext';
import type { ScreenOf } from '../../frame/types';
import { loadCollab, loadRecent, loadStarred, loadTag } from './loaders';
import { NodeListScreen } from './NodeListScreen';
import { NotesScreen } from './NotesScreen';
import { SearchScreen } from './SearchScreen';
import { TagsScreen } from './TagsScreen';
import { TransfersScreen } from './TransfersScreen';
import { TrashScreen } from './TrashScreen';

export { NodeListScreen, NotesScreen, SearchScreen, TagsScreen, TransfersScreen, TrashScreen };
export { removeUserTag } from './removeUserTag';

const fullRecent = () => loadRecent();
const fullStarred = () => loadStarred();
const fullCollab = () => loadCollab();

export function RecentScreenView() {
  return <NodeListScreen title="最近" onBack={useMobile().pop} loader={fullRecent} locate />;
}

export function StarredScreenView() {
  return <NodeListScreen title="收藏" onBack={useMobile().pop} loader={fullStarred} locate dropOnUnstar />;
}

export function CollabFilesScreenView() {
  return <NodeListScreen title="协作" onBack={useMobile().pop} loader={fullCollab} locate />;
}

export function TagScreenView({ screen }: { screen: ScreenOf<'tag'> }) {
  const { name } = screen;
  return <NodeListScreen title={name} onBack={useMobile().pop} loader={() => loadTag(name)} loaderKey={name} locate hideMarks />;
}

export function SearchScreenView() {
  return <SearchScreen onBack={useMobile().pop} />;
}

export function TransfersScreenView() {
  return <TransfersScreen onBack={useMobile().pop} />;
}

export function NotesScreenView() {
  return <NotesScreen onBack={useMobile().pop} />;
}

export function TagsScreenView() {
  return <TagsScreen onBack={useMobile().pop} />;
}

export function TrashScreenView() {
  return <TrashScreen onBack={useMobile().pop} />;
}
