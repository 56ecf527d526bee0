import { PERSONAL_ROOT_ID, ROOT_LABEL } from '@harbex/core/files';
import type { PcPage } from '../types';
import { FolderPage } from './FolderPage';

export { FolderPage };

export const filesPage: PcPage = {
  View: FolderPage,
  browses: () => true,
  modes: () => true,
  enter: ({ folder }) => folder.enterRoot(PERSONAL_ROOT_ID, ROOT_LABEL),
};
