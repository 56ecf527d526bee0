// The transfers page's inputs, handed from the frame's transfer center to the page that shows it.

import { createContext, useContext } from 'react';
import type { TransfersViewProps } from '@harbex/ui';

export const TransferPageContext = createContext<TransfersViewProps | null>(null);

export function useTransferPage(): TransfersViewProps {
  const page = useContext(TransferPageContext);
  if (!page) throw new Error('the transfers page is used outside the wide-screen frame');
  return page;
}
