// The signed address of the previewed file: asked afresh for every file and every new version,
// because an expired address answers 403 and an old one shows the old content.

import { useEffect, useState } from 'react';
import { nodeRevision, pageResourceUrl, previewApi, type Node, type PreviewKind } from '@harbex/core';

export const ADDRESS_FAILED = '预览地址签发失败';

export type PreviewAddress = { url: string | null; rawUrl: string | null; error: string | null };

const NONE: PreviewAddress = { url: null, rawUrl: null, error: null };

export function usePreviewAddress(node: Node, kind: PreviewKind): PreviewAddress {
  const [address, setAddress] = useState<PreviewAddress>(NONE);
  const id = node.id;
  const revision = nodeRevision(node);
  useEffect(() => {
    setAddress(NONE);
    if (kind === 'none') return;
    let current = true;
    previewApi.url(id).then(
      (signed) => current && setAddress({ url: pageResourceUrl(signed.url), rawUrl: signed.url, error: null }),
      (error: unknown) => current && setAddress({ ...NONE, error: (error instanceof Error && error.message) || ADDRESS_FAILED }),
    );
    return () => {
      current = false;
    };
  }, [id, kind, revision]);
  return address;
}
