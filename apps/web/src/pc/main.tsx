// The wide-screen entry. The application frame mounts here once it exists.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { mountPoint } from '../mountRoot';
import { PcFrame } from './PcFrame';

createRoot(mountPoint()).render(
  <StrictMode>
    <PcFrame />
  </StrictMode>,
);
