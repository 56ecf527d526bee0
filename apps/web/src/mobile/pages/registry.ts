// The mobile screens, keyed by their navigation key. A screen is added by its folder under
// mobile/pages/ and one entry here; no screen is built yet, so the frame shows its start card.

import type { MobileScreens } from './types';

export const SCREENS: MobileScreens = {};
