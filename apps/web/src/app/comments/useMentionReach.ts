// Who a mention on this file can reach: the colleagues who can still see it (a collaboration, a
// team space, its owner). A person outside that set would be told about a file he cannot open, so
// the editor leaves him out and says so. When the list cannot be read, nobody is left out: the
// service still has the last word when the comment is sent.

import { useCallback, useEffect, useState } from 'react';
import { nodeApi, type EntityId, type MentionBrief } from '@harbex/core';

export interface MentionReach {
  /** The picked people split into those who can open the file and those who cannot. */
  split: (people: readonly MentionBrief[]) => { reachable: MentionBrief[]; blind: MentionBrief[] };
}

/** "「甲」「乙」看不到这份文件，@ 了也打不开" for the people left out. */
export function blindMentionText(blind: readonly MentionBrief[]): string {
  return `${blind.map((p) => `「${p.name}」`).join('')}看不到这份文件，@ 了也打不开`;
}

export function useMentionReach(nodeId: EntityId, api: Pick<typeof nodeApi, 'urgeCandidates'> = nodeApi): MentionReach {
  const [seeing, setSeeing] = useState<ReadonlySet<EntityId> | null>(null);
  useEffect(() => {
    let live = true;
    setSeeing(null);
    api.urgeCandidates(nodeId).then(
      (data) => live && setSeeing(new Set((data?.list ?? []).map((p) => p.user_id))),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [nodeId, api]);

  const split = useCallback(
    (people: readonly MentionBrief[]) => {
      if (!seeing) return { reachable: [...people], blind: [] };
      return { reachable: people.filter((p) => seeing.has(p.id)), blind: people.filter((p) => !seeing.has(p.id)) };
    },
    [seeing],
  );
  return { split };
}
