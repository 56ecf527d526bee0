// Placing a folder upload before any file is queued: the folders of the picked relative paths are
// made one level at a time, reusing folders that already exist, and each file gets its parent.

import { ERRORS } from '@harbex/shared';
import { ApiError, messageOf } from '../http';
import type { NodeApi } from '../api/node';
import type { EntityId } from '../types';
import { cleanUploadPath, type UploadPick } from '../uploadPath';
import { UPLOAD_MESSAGES } from './task';
import type { PlaceFailure, PlacedUpload, PlaceResult } from './types';

export type FolderApi = Pick<NodeApi, 'createFolder' | 'children'>;

/** An existing folder is searched for at most this many pages of 200. */
const LOOKUP_PAGES = 20;
const LOOKUP_PAGE_SIZE = 200;

/** Every valid pick path under the cleaned relative path; without one the picks stay as they are. */
export function nestUnder(relative: string | null | undefined, picks: readonly UploadPick[]): UploadPick[] {
  const base = cleanUploadPath((relative ?? '').replace(/\\/g, '/'));
  if (!base) return [...picks];
  return picks.map((pick) => {
    const own = cleanUploadPath(pick.path);
    return own ? { ...pick, path: `${base}/${own}` } : pick;
  });
}

async function existingFolder(api: FolderApi, parentId: EntityId, name: string): Promise<EntityId> {
  let file = false;
  for (let page = 1; page <= LOOKUP_PAGES; page++) {
    const data = await api.children(parentId, { page, page_size: LOOKUP_PAGE_SIZE });
    const list = Array.isArray(data?.list) ? data.list : [];
    for (const node of list) {
      if (node.name !== name) continue;
      if (node.node_type === 1) return node.id;
      file = true;
    }
    if (!data?.has_more || list.length === 0) break;
  }
  throw new Error(file ? `「${name}」已存在，不能当作文件夹` : `「${name}」名称冲突`);
}

async function makeFolder(api: FolderApi, parentId: EntityId, name: string): Promise<EntityId> {
  try {
    return (await api.createFolder(parentId, name)).id;
  } catch (error) {
    if (error instanceof ApiError && error.code === ERRORS.NAME_CONFLICT.code) return existingFolder(api, parentId, name);
    throw error;
  }
}

/** Places the picks in order, one request at a time. */
export async function placeUploads(rootId: EntityId, picks: readonly UploadPick[], api: FolderApi): Promise<PlaceResult> {
  const folderIds = new Map<string, EntityId>();
  // A failed folder fails every later pick under it with the same text, without a request.
  const failedPaths = new Map<string, string>();

  const ensure = async (segments: readonly string[]): Promise<EntityId> => {
    let parent = rootId;
    let path = '';
    for (const name of segments) {
      path = path ? `${path}/${name}` : name;
      const failed = failedPaths.get(path);
      if (failed !== undefined) throw new Error(failed);
      const key = `${parent}\u0000${name}`;
      let id = folderIds.get(key);
      if (id === undefined) {
        try {
          id = await makeFolder(api, parent, name);
        } catch (error) {
          failedPaths.set(path, messageOf(error));
          throw error;
        }
        folderIds.set(key, id);
      }
      parent = id;
    }
    return parent;
  };

  const files: PlacedUpload[] = [];
  const failed: PlaceFailure[] = [];
  let folders = 0;
  for (const pick of picks) {
    const clean = cleanUploadPath(pick.path);
    if (!clean) {
      failed.push({ name: pick.path || pick.file?.name || UPLOAD_MESSAGES.UNNAMED, error: UPLOAD_MESSAGES.BAD_PATH });
      continue;
    }
    const segments = clean.split('/');
    try {
      if (!pick.file) {
        await ensure(segments);
        folders++;
      } else {
        const dir = segments.slice(0, -1);
        const parentId = dir.length > 0 ? await ensure(dir) : rootId;
        files.push({ file: pick.file, parentId, dir: dir.join('/') });
      }
    } catch (error) {
      failed.push({ name: pick.file?.name || clean, error: messageOf(error) });
    }
  }
  return { files, failed, folders };
}
