// The wide-screen interface's frame: the authentication gate and everything behind it.

import { App } from './App';

export function PcFrame() {
  return <App />;
}
