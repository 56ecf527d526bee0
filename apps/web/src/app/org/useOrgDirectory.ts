// The organisation as both interfaces' pickers read it: the tree built once per opening, the
// names it tells for the chips, and the service's user search behind the picker's search field
// (the text waits for the typing to pause; a reply to a replaced query is dropped; a failure of
// the newest query empties the hits and is reported).

import { useEffect, useState } from 'react';
import { buildOrgTree, messageOf, userApi, type OrgTreeData, type OrgTreeNode, type UserBrief } from '@harbex/core';
import { useLatest, type ToastKind } from '@harbex/ui';
import { nameKey } from './pickerTicks';
import { isPseudoDept } from './treeRows';

export const ORG_SEARCH_DELAY_MS = 300;
export const ORG_SEARCH_LIMIT = 20;

export interface OrgPickerApi {
  orgTree: () => Promise<OrgTreeData>;
  search: (q: string, limit: number) => Promise<{ list?: UserBrief[] }>;
}

export const ORG_PICKER_API: OrgPickerApi = { orgTree: () => userApi.orgTree(), search: (q, limit) => userApi.search(q, limit) };

type Report = (message: string, kind?: ToastKind) => void;

/** Every department's and member's name in the tree, by the picker's name keys. */
export function namesOfTree(roots: readonly OrgTreeNode[]): Record<string, string> {
  const names: Record<string, string> = {};
  const walk = (node: OrgTreeNode) => {
    if (!isPseudoDept(node)) names[nameKey('dept', node.extId)] = node.name;
    for (const m of node.members) names[nameKey('user', m.id)] = m.name;
    node.children.forEach(walk);
  };
  roots.forEach(walk);
  return names;
}

export interface OrgTreeState {
  loading: boolean;
  roots: OrgTreeNode[];
}

/** Reads the tree once; `onTree` hears it when it arrives, a failure is reported and leaves it empty. */
export function useOrgTree(api: OrgPickerApi, onReport: Report, onTree?: (roots: OrgTreeNode[]) => void): OrgTreeState {
  const [state, setState] = useState<OrgTreeState>({ loading: true, roots: [] });
  const latest = useLatest({ api, onReport, onTree });
  useEffect(() => {
    let live = true;
    latest.current.api.orgTree().then(
      (data) => {
        if (!live) return;
        const roots = buildOrgTree(data?.departments ?? [], data?.members ?? []);
        setState({ loading: false, roots });
        latest.current.onTree?.(roots);
      },
      (error: unknown) => {
        if (!live) return;
        setState({ loading: false, roots: [] });
        latest.current.onReport(messageOf(error), 'err');
      },
    );
    return () => {
      live = false;
    };
  }, [latest]);
  return state;
}

export function useOrgSearch(query: string, api: OrgPickerApi, onReport: Report): UserBrief[] {
  const [hits, setHits] = useState<UserBrief[]>([]);
  const latest = useLatest({ api, onReport });
  const q = query.trim();
  useEffect(() => {
    if (!q) {
      setHits([]);
      return undefined;
    }
    let live = true;
    const timer = setTimeout(() => {
      latest.current.api.search(q, ORG_SEARCH_LIMIT).then(
        (reply) => live && setHits(reply?.list ?? []),
        (error: unknown) => {
          if (!live) return;
          setHits([]);
          latest.current.onReport(messageOf(error), 'err');
        },
      );
    }, ORG_SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [q, latest]);
  return hits;
}
