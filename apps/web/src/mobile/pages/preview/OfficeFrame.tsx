// An Office document read-only in the document server's editor, inside the preview page. The
// editor's phone chrome is hidden (its bottom toolbar stays); a new revision builds a new viewer.

import { useId } from 'react';
import { ApiError, officeFailureText, officeHostId } from '@harbex/core';
import { ERRORS } from '@harbex/shared';
import { useOfficeViewer, type ViewerTexts } from '../../../app/office/useOfficeViewer';

export const VIEWER_UNAVAILABLE = '在线预览暂不可用';

/** Why the viewer did not come up: a preview that is not switched on reads as unavailable. */
export function viewerFailureText(error: unknown): string {
  if (error instanceof ApiError && error.code === ERRORS.NO_TRANSCODER.code) return VIEWER_UNAVAILABLE;
  return officeFailureText(error, { component: VIEWER_UNAVAILABLE, unavailable: VIEWER_UNAVAILABLE });
}

const TEXTS: ViewerTexts = { waiting: '正在打开预览', noDetail: VIEWER_UNAVAILABLE, failure: viewerFailureText };

export interface OfficeFrameProps {
  nodeId: string;
  /** The node's version and change time: another value builds the viewer again. */
  revision: string;
}

export function OfficeFrame({ nodeId, revision }: OfficeFrameProps) {
  return <OfficeViewer key={`${nodeId}|${revision}`} nodeId={nodeId} />;
}

function OfficeViewer({ nodeId }: { nodeId: string }) {
  const { stageRef, failure } = useOfficeViewer(nodeId, officeHostId('mo', useId()), TEXTS, 'phone');
  return (
    <>
      {failure && (
        <div className="m-pv-note" role="status">
          {failure}
        </div>
      )}
      <div ref={stageRef} className="m-office-stage" hidden={!!failure} />
    </>
  );
}
