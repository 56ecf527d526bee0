// Whether the user shares anything with colleagues or was given anything by them, so that the
// sidebar offers the collaboration list only when it has something in it. Asked again whenever
// the lists go stale; a failure counts as nothing to show.

import { nodeApi } from '@harbex/core';
import { useLoader } from '@harbex/ui';

export function useHasCollab(epoch: number): boolean {
  const probe = useLoader(
    async () => {
      const data = await nodeApi.collab({ limit: 1 });
      return (data?.list?.length ?? 0) > 0 || (data?.total ?? 0) > 0;
    },
    [epoch],
    { initial: false },
  );
  return probe.data;
}

/** The collaboration list the tag page shows in place of a tag. */
export async function collabNodes() {
  return (await nodeApi.collab({ limit: 200 })).list ?? [];
}
