// The flat node lists of the phone (最近, 收藏, 协作, one tag), each a request that gives rows.
// The home pane asks the same lists for a short preview, so each loader takes its length.

import { nodeApi, recentApi, type Node } from '@harbex/core';

/** The length of a full list screen. */
export const FULL_LIST_LIMIT = 100;

export type NodeLoader = () => Promise<Node[]>;

const rows = (data: { list?: Node[] } | null | undefined): Node[] => (Array.isArray(data?.list) ? data.list : []);

export const loadRecent = async (limit: number = FULL_LIST_LIMIT): Promise<Node[]> => rows(await recentApi.list({ limit }));
export const loadStarred = async (limit: number = FULL_LIST_LIMIT): Promise<Node[]> => rows(await nodeApi.starred({ limit }));
export const loadCollab = async (limit: number = FULL_LIST_LIMIT): Promise<Node[]> => rows(await nodeApi.collab({ limit }));
export const loadTag = (tag: string): Promise<Node[]> => nodeApi.nodesByTag(tag);
