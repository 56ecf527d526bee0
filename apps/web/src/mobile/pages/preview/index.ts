// The phone's file viewer and Office editor.
export { PreviewScreen, PreviewScreenView, type PreviewScreenProps } from './PreviewScreen';
export { OfficeFrame, type OfficeFrameProps } from './OfficeFrame';
export { EditScreenView, OfficeEditScreen, type OfficeEditScreenProps } from './OfficeEditScreen';
