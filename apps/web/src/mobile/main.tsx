// The mobile entry: the mobile frame, whose screens are registered in pages/registry.ts.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { restoreReturnHash } from '@harbex/core';
import { isIosDevice, shellDeviceType } from '../device';
import { mountPoint } from '../mountRoot';
import { MobileFrame } from './MobileFrame';
import './mobile.css';

// A deep link saved before a sign-in left the page comes back before the first render.
restoreReturnHash();

const body = document.body;
body.classList.add('m-app');
body.classList.toggle('m-android', shellDeviceType() === 'android');
body.classList.toggle('m-ios', isIosDevice());

createRoot(mountPoint()).render(
  <StrictMode>
    <MobileFrame />
  </StrictMode>,
);
