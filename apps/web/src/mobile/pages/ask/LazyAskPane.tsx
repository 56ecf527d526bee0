// The assistant's pane loads on first use: it carries the Markdown renderer, which the phone's
// first page does not need. Its own boundary shows a quiet placeholder meanwhile, whatever the
// frame wraps it in.

import { forwardRef, lazy, Suspense } from 'react';
import type { AskPaneProps, BackHandle } from '../../frame/types';

const AskPaneChunk = lazy(() => import('./AskPane').then((m) => ({ default: m.AskPane })));

export const LazyAskPane = forwardRef<BackHandle, AskPaneProps>(function LazyAskPane(props, ref) {
  return (
    <Suspense fallback={<div className="m-ask-loading" aria-busy="true" />}>
      <AskPaneChunk ref={ref} {...props} />
    </Suspense>
  );
});
