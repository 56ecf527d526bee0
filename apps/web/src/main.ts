// The loader: the device word of the User-Agent picks the wide-screen or the mobile interface,
// and only the chosen one is downloaded and evaluated.

import { isPcDevice } from './device';

const entry = isPcDevice() ? import('./pc/main') : import('./mobile/main');
entry.catch((error: unknown) => {
  console.error('[boot]', error);
});
