// The subfolders of the open folder of a picker: the first page of 200, folders only. A reply
// for a folder that is no longer open is dropped.

import { nodeApi, type Node, type NodeApi } from '@harbex/core';
import { useLoader } from '@harbex/ui';
import { LISTING_PAGE_SIZE } from '@harbex/core/files';

export type PickerApi = Pick<NodeApi, 'children' | 'get' | 'createFolder'>;

export const DEFAULT_PICKER_API: PickerApi = nodeApi;

export interface FolderListing {
  folders: Node[];
  loading: boolean;
  error: string | null;
}

const NONE: Node[] = [];

export function useFolderListing(folderId: string, api: PickerApi): FolderListing {
  const listing = useLoader(
    async () => {
      const data = await api.children(folderId, { page: 1, page_size: LISTING_PAGE_SIZE, node_type: 1 });
      return Array.isArray(data?.list) ? data.list : NONE;
    },
    [folderId],
    { initial: NONE },
  );
  // Until the new folder's reply is in, the previous folder's rows are not shown under its name.
  if (!listing.current) return { folders: NONE, loading: true, error: null };
  return { folders: listing.data, loading: listing.loading, error: listing.error };
}
