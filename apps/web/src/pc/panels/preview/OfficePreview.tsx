// An office document read-only in the document server's editor. The pane creates it afresh for
// every revision, so a saved new version replaces the old view. Its failures stay on the stage.

import { useEffect, useId, useRef, useState } from 'react';
import { OfficeStage, officeEventText, officeFailureText, officeHostId, previewApi } from '@harbex/core';

const FAILURE_TEXTS = { component: '在线预览组件加载失败，请下载后查看', unavailable: '在线预览暂不可用，请下载后查看' };

export function OfficePreview({ nodeId }: { nodeId: string }) {
  const hostId = officeHostId('oo', useId());
  const stageRef = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    const stage = new OfficeStage(stageRef.current!, hostId, '正在打开预览…');
    const run = async () => {
      const session = await previewApi.office(nodeId);
      if (!stage.live) return;
      await stage.open(session, {
        onError: (event) => {
          if (!stage.live) return;
          stage.destroy();
          const text = officeEventText(event);
          setFailure(text ? `文档无法打开：${text}` : '文档无法打开，请下载后查看');
        },
      });
    };
    run().catch((error: unknown) => {
      if (stage.live) setFailure(officeFailureText(error, FAILURE_TEXTS));
    });
    return () => {
      stage.end();
      stage.destroy();
    };
  }, [nodeId, hostId]);

  return (
    <>
      {failure && (
        <div className="pv-note" role="status">
          <p>{failure}</p>
        </div>
      )}
      <div ref={stageRef} className="pv-office" hidden={!!failure} />
    </>
  );
}
