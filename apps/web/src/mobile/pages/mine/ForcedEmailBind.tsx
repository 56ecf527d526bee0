// The locked e-mail binding the frame lays over everything while an IM account has no address:
// it cannot be closed, and it goes away when the reloaded user has one.

import { useMobile } from '../../frame/MobileContext';
import { SecuritySheet } from './SecuritySheet';

const stay = () => undefined;

export function ForcedEmailBind() {
  const { me } = useMobile();
  if ((me.email ?? '').trim() !== '') return null;
  return <SecuritySheet kind="bind" forced onClose={stay} />;
}
