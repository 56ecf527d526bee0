// Floating layers live on the document body so that scrolling and clipping containers never
// cut them off.
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';

export function Portal({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}
