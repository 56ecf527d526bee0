// The current product name for a component, re-rendered on every change.

import { useSyncExternalStore } from 'react';
import { productName, subscribeProductName } from '@harbex/core';

export function useProductName(): string {
  return useSyncExternalStore(subscribeProductName, productName, productName);
}
