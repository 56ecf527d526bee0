// Placeholder frame of the mobile interface.

import { useProductName } from '../productName';

export function MobileFrame() {
  const name = useProductName();
  return (
    <main data-interface="mobile" className="m-frame">
      <h1>{name}</h1>
      <p>移动界面</p>
    </main>
  );
}
