// A page's view fetched the first time it is shown: the pages besides the folder browser are
// each their own chunk, so the first load carries only what the signed-in frame draws at once.

import { lazy, Suspense, type ComponentType } from 'react';
import { ListState } from '@harbex/ui';

export function lazyView(load: () => Promise<ComponentType>): ComponentType {
  return lazy(() => load().then((View) => ({ default: View })));
}

/** Where a page's view is drawn: a busy placeholder while its chunk arrives. */
export function PageSlot({ View }: { View: ComponentType }) {
  return (
    <Suspense fallback={<ListState loading empty />}>
      <View />
    </Suspense>
  );
}
