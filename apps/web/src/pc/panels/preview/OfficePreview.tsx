// An office document read-only in the document server's editor. The pane creates it afresh for
// every revision, so a saved new version replaces the old view. Its failures stay on the stage.

import { useId } from 'react';
import { officeFailureText, officeHostId } from '@harbex/core';
import { useOfficeViewer, type ViewerTexts } from '../../../app/office/useOfficeViewer';

const FAILURE_TEXTS = { component: '在线预览组件加载失败，请下载后查看', unavailable: '在线预览暂不可用，请下载后查看' };
const TEXTS: ViewerTexts = { waiting: '正在打开预览…', noDetail: '文档无法打开，请下载后查看', failure: (error) => officeFailureText(error, FAILURE_TEXTS) };

export function OfficePreview({ nodeId }: { nodeId: string }) {
  const { stageRef, failure } = useOfficeViewer(nodeId, officeHostId('oo', useId()), TEXTS);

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
