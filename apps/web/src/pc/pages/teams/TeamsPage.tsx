// "团队空间": the list of spaces, or the folder browser inside the chosen one.

import { useSpaceBrowsing } from '../../frame/PcFrameContext';
import { FolderPage } from '../files';
import { SpacesView } from './SpacesView';

export function TeamsPage() {
  const { space, enter, setCount } = useSpaceBrowsing();
  if (space) return <FolderPage />;
  return <SpacesView onEnter={enter} onCount={setCount} />;
}
