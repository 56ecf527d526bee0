// A shared file shown in place: pictures, video, sound and PDF; anything else, or a failed load,
// tells the visitor to download or save it instead.

import { useState } from 'react';
import { pageResourceUrl, previewKindOf, type Node } from '@harbex/core';
import { FileIcon, NameText, visibleName } from '@harbex/ui';

export function SharePreview({ node, address }: { node: Node; address: string | null | undefined }) {
  const kind = address ? previewKindOf(node) : 'none';
  const [ready, setReady] = useState(false);
  const [failed, setFailed] = useState(false);
  const src = address ? pageResourceUrl(address) : '';
  const shown = kind === 'image' || kind === 'video' || kind === 'audio' || kind === 'pdf';

  if (!shown || failed) {
    return (
      <div className="sa-preview-none">
        <FileIcon node={node} size="lg" />
        <div className="sa-preview-name">
          <NameText name={node.name} wrap />
        </div>
        <p>{failed ? '预览加载失败，可以下载后查看。' : '这个类型暂不支持在线预览。可以下载到本地，或保存到我的文件后再打开。'}</p>
      </div>
    );
  }
  const done = () => setReady(true);
  const fail = () => setFailed(true);
  return (
    <div className={`sa-preview${ready ? '' : ' pending'}`} aria-busy={!ready}>
      {!ready && (
        <div className="sa-preview-wait">
          <span className="spinner" aria-hidden="true" /> 正在加载预览…
        </div>
      )}
      {kind === 'image' && <img src={src} alt={visibleName(node.name)} onLoad={done} onError={fail} />}
      {kind === 'video' && <video src={src} controls onLoadedData={done} onError={fail} />}
      {kind === 'audio' && <audio src={src} controls onLoadedData={done} onError={fail} />}
      {kind === 'pdf' && <iframe src={src} title={visibleName(node.name)} onLoad={done} />}
    </div>
  );
}
