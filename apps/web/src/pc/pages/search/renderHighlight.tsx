// A search hit's name with its matches emphasised. The pieces are drawn as text: a fragment is
// never inserted as markup, so should the service's escaping fail, the worst is visible tag text.

import type { ReactNode } from 'react';
import { highlightPieces } from '@harbex/core';
import { visibleName } from '@harbex/ui';

export function renderHighlight(highlight: string | null | undefined, fallback: string): ReactNode {
  return highlightPieces(highlight, fallback).map((piece, i) =>
    piece.hit ? (
      <em key={i} className="hl">
        {visibleName(piece.text)}
      </em>
    ) : (
      <span key={i}>{visibleName(piece.text)}</span>
    ),
  );
}
