// The mobile frame's context: `Home` provides it, every mobile screen reads it.

import { createContext, useContext } from 'react';
import type { MobileApi } from './types';

export const MobileContext = createContext<MobileApi | null>(null);
MobileContext.displayName = 'Mobile';

export function useMobile(): MobileApi {
  const api = useContext(MobileContext);
  if (!api) throw new Error('移动端上下文还没准备好');
  return api;
}
