// The wide-screen entry. The application frame mounts here once it exists.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { releaseOnlyOfficeServiceWorkers } from '@harbex/core';
import { mountPoint } from '../mountRoot';
import { PcFrame } from './PcFrame';

// The document server's worker must not keep the application's requests; not waited for.
void releaseOnlyOfficeServiceWorkers();

createRoot(mountPoint()).render(
  <StrictMode>
    <PcFrame />
  </StrictMode>,
);
