import './desktop.css';

export { ClosePrompt } from './ClosePrompt';
export { DesktopUpdate } from './DesktopUpdate';
export { WindowFrame, windowsFrame } from './WindowFrame';
