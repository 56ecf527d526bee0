// A read-only Office document in the document server's editor, as both interfaces embed it: the
// session, the script, the editor in a host of the stage element, and its failures kept on the
// stage. The caller keys the view by revision, so a saved version builds a new viewer.

import { useEffect, useRef, useState } from 'react';
import { OfficeStage, officeEventText, previewApi, type OfficeChrome } from '@harbex/core';

export interface ViewerTexts {
  /** What the host shows until the editor replaces it. */
  waiting: string;
  /** An editor error without a description. */
  noDetail: string;
  /** Why the session or the script failed. */
  failure: (error: unknown) => string;
}

export interface OfficeViewer {
  stageRef: React.RefObject<HTMLDivElement>;
  failure: string | null;
}

export function useOfficeViewer(nodeId: string, hostId: string, texts: ViewerTexts, chrome: OfficeChrome = 'wide'): OfficeViewer {
  const stageRef = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const textsRef = useRef(texts);
  textsRef.current = texts;

  useEffect(() => {
    const words = textsRef.current;
    const stage = new OfficeStage(stageRef.current!, hostId, words.waiting, { chrome });
    const run = async () => {
      const session = await previewApi.office(nodeId);
      if (!stage.live) return;
      await stage.open(session, {
        onError: (event) => {
          if (!stage.live) return;
          stage.destroy();
          const text = officeEventText(event);
          setFailure(text ? `文档无法打开：${text}` : words.noDetail);
        },
      });
    };
    run().catch((error: unknown) => {
      if (stage.live) setFailure(words.failure(error));
    });
    return () => {
      stage.end();
      stage.destroy();
    };
  }, [nodeId, hostId, chrome]);

  return { stageRef, failure };
}
