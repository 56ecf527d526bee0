// The wide-screen interface's frame: the authentication gate and everything behind it.

import { App } from './App';
import { WindowFrame } from './desktop';

export function PcFrame() {
  return (
    <WindowFrame>
      <App />
    </WindowFrame>
  );
}
