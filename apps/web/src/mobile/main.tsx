// The mobile entry. The mobile application mounts here once it exists.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { isIosDevice, shellDeviceType } from '../device';
import { mountPoint } from '../mountRoot';
import { MobileFrame } from './MobileFrame';
import './mobile.css';

const body = document.body;
body.classList.add('m-app');
body.classList.toggle('m-android', shellDeviceType() === 'android');
body.classList.toggle('m-ios', isIosDevice());

createRoot(mountPoint()).render(
  <StrictMode>
    <MobileFrame />
  </StrictMode>,
);
