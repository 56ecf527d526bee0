// A comment's text with every "@name" run highlighted; it reads the text alone, so a mention the
// service no longer resolves still shows as one.

import type { ReactNode } from 'react';
import { commentText } from '@harbex/core';

export interface CommentTextProps {
  content: string;
  className?: string;
  prefix?: ReactNode;
}

export function CommentText({ content, className, prefix }: CommentTextProps) {
  return (
    <div className={className}>
      {prefix}
      {commentText.mentionPieces(content).map((piece, i) =>
        piece.mention ? (
          <span key={i} className="comment-mention">
            {piece.text}
          </span>
        ) : (
          <span key={i}>{piece.text}</span>
        ),
      )}
    </div>
  );
}
