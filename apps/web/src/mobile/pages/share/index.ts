export { PublicShare } from './PublicShare';
export { SharesPane } from './SharesPane';
export { ShareFormScreen } from './ShareFormScreen';
export { ShareLogScreen } from './ShareLogScreen';
export { ShareFormScreenView, ShareLogScreenView } from './views';
