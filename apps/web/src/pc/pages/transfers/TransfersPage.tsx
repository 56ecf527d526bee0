// "传输中心": the page form of the transfer center the drawer shows over every page.

import { TransfersView } from '@harbex/ui';
import { useTransferPage } from '../../frame/transferPage';

export function TransfersPage() {
  return <TransfersView {...useTransferPage()} />;
}
