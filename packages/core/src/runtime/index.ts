// The one module of the web client that touches its environment.
export * from './client';
export * from './downloads';
export * from './env';
export * from './hosts';
export * from './imShell';
export * from './links';
export * from './login';
export * from './session';
export * from './vexil';
export { isIosDevice, isPcDevice, shellDeviceType } from '../device';
