// The mobile entry: the stored theme and the body classes before the first render, then the
// sign-in gate.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { isIosDevice, shellDeviceType } from '../device';
import { mountPoint } from '../mountRoot';
import { App } from './App';
import { applyMobileTheme, readMobileTheme } from './theme';
import './mobile.css';

applyMobileTheme(readMobileTheme());

const body = document.body;
body.classList.add('m-app');
body.classList.toggle('m-android', shellDeviceType() === 'android');
body.classList.toggle('m-ios', isIosDevice());

createRoot(mountPoint()).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
