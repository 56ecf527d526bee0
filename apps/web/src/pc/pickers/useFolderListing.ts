// The subfolders of the open folder of a picker: the first page of 200, folders only. A reply
// for a folder that is no longer open is dropped.

import { useEffect, useState } from 'react';
import { messageOf, nodeApi, type Node, type NodeApi } from '@harbex/core';
import { LISTING_PAGE_SIZE } from '@harbex/core/files/listing';

export type PickerApi = Pick<NodeApi, 'children' | 'get' | 'createFolder'>;

export const DEFAULT_PICKER_API: PickerApi = nodeApi;

export interface FolderListing {
  folders: Node[];
  loading: boolean;
  error: string | null;
}

export function useFolderListing(folderId: string, api: PickerApi): FolderListing {
  const [state, setState] = useState<FolderListing & { of: string | null }>({ of: null, folders: [], loading: true, error: null });
  useEffect(() => {
    let live = true;
    setState((s) => ({ ...s, of: folderId, loading: true, error: null }));
    api
      .children(folderId, { page: 1, page_size: LISTING_PAGE_SIZE, node_type: 1 })
      .then((data) => {
        if (live) setState({ of: folderId, folders: Array.isArray(data?.list) ? data.list : [], loading: false, error: null });
      })
      .catch((error: unknown) => {
        if (live) setState({ of: folderId, folders: [], loading: false, error: messageOf(error) });
      });
    return () => {
      live = false;
    };
  }, [folderId, api]);
  // Until the new folder's reply is in, the previous folder's rows are not shown under its name.
  return state.of === folderId ? state : { folders: [], loading: true, error: null };
}
