// One context with its narrow hook, which fails loudly when used outside its provider: a page
// mounted outside the frame is a programming error, not a state to draw.

import { createContext, useContext, type Context } from 'react';

export function contextSlot<T>(name: string, owner: string): readonly [Context<T | null>, () => T] {
  const context = createContext<T | null>(null);
  context.displayName = name;
  const use = (): T => {
    const value = useContext(context);
    if (value === null) throw new Error(`${name} is used outside ${owner}`);
    return value;
  };
  return [context, use] as const;
}
