export { copyShareLink } from './copyLink';
export { ShareAccessScreen, type ShareAccessScreenProps } from './ShareAccessScreen';
export { ShareDialog, type ShareDialogProps } from './ShareDialog';
export { ShareOfferDialog, type ShareOfferProps } from './ShareOfferDialog';
export { SharesFrameDialogs } from './SharesFrameDialogs';
