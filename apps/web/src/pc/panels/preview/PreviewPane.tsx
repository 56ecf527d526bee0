// The file shown beside the list: its facts and the way back to the list.

import { formatBytes, formatDateTime, type Node } from '@harbex/core';
import { hasPerm, PERM } from '@harbex/shared';

export function PreviewPane({ node, onClose, onDownload }: { node: Node; onClose: () => void; onDownload: (node: Node) => void }) {
  return (
    <section className="preview-pane" aria-label={`预览 ${node.name}`}>
      <header className="preview-head">
        <h2 title={node.name}>{node.name}</h2>
        {hasPerm(node.perm, PERM.DOWNLOAD) && (
          <button type="button" className="btn" onClick={() => onDownload(node)}>
            下载
          </button>
        )}
        <button type="button" className="btn" onClick={onClose}>
          关闭
        </button>
      </header>
      <dl className="preview-facts">
        <dt>大小</dt>
        <dd>{formatBytes(node.size)}</dd>
        <dt>修改时间</dt>
        <dd>{formatDateTime(node.mtime)}</dd>
        {node.creator_name && (
          <>
            <dt>创建者</dt>
            <dd>{node.creator_name}</dd>
          </>
        )}
      </dl>
    </section>
  );
}
