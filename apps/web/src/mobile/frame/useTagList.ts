// The user's own tags for the whole frame: read when the frame starts and whenever the lists'
// freshness counter moves. A failed read keeps the last list: the tags did not go away because
// the network did.

import { useCallback, useEffect, useRef, useState } from 'react';
import { nodeApi, type UserTag } from '@harbex/core';

export interface TagList {
  tags: UserTag[];
  reload: () => void;
}

export function useTagList(epoch: number, list: () => Promise<UserTag[]> = () => nodeApi.listMyTags()): TagList {
  const [tags, setTags] = useState<UserTag[]>([]);
  const seq = useRef(0);
  const live = useRef(true);
  const lister = useRef(list);
  useEffect(() => {
    lister.current = list;
  });

  const reload = useCallback(() => {
    const mine = ++seq.current;
    lister.current().then(
      (got) => {
        if (live.current && mine === seq.current) setTags(Array.isArray(got) ? got : []);
      },
      () => undefined,
    );
  }, []);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    reload();
  }, [epoch, reload]);

  return { tags, reload };
}
