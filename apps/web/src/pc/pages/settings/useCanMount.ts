// Whether the shell can mount the synced drive here; false without a shell or when it cannot say.

import { useEffect, useState } from 'react';
import type { DesktopShell } from '@harbex/core';

export function useCanMount(shell: () => DesktopShell | null): boolean {
  const [canMount, setCanMount] = useState(false);
  useEffect(() => {
    const bridge = shell();
    if (!bridge?.localCapabilities) return undefined;
    let live = true;
    bridge.localCapabilities().then(
      (caps) => live && setCanMount(caps?.can_mount === true),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [shell]);
  return canMount;
}
