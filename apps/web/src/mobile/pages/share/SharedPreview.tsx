// A shared file shown in place on a phone: pictures, video, sound and PDF from the preview
// address moved onto the page's origin; anything else tells the visitor to download or save it.

import { useState } from 'react';
import { pageResourceUrl, previewKindOf, type Node } from '@harbex/core';
import { NameText, visibleName } from '@harbex/ui';

const SHOWN = new Set(['image', 'video', 'audio', 'pdf']);

export function SharedPreview({ node, address }: { node: Node; address: string | null | undefined }) {
  const kind = address ? previewKindOf(node) : 'none';
  const [ready, setReady] = useState(false);
  const [failed, setFailed] = useState(false);
  if (!address || !SHOWN.has(kind)) return <p className="m-pub-hint">这个类型可以下载，或先保存到我的文件再打开。</p>;
  if (failed)
    return (
      <div className="m-pub-preview-none">
        <div className="m-pub-name">
          <NameText name={node.name} wrap />
        </div>
        <p className="m-pub-hint">预览加载失败，可以下载后查看。</p>
      </div>
    );
  const src = pageResourceUrl(address);
  const done = () => setReady(true);
  const fail = () => setFailed(true);
  return (
    <div className="m-pub-preview" aria-busy={!ready}>
      {!ready && <p className="m-pub-hint">正在加载预览…</p>}
      {kind === 'image' && <img src={src} alt={visibleName(node.name)} onLoad={done} onError={fail} />}
      {kind === 'video' && <video src={src} controls playsInline onLoadedData={done} onError={fail} />}
      {kind === 'audio' && <audio src={src} controls onLoadedData={done} onError={fail} />}
      {kind === 'pdf' && <iframe src={src} title={visibleName(node.name)} onLoad={done} />}
    </div>
  );
}
