export { SyncView } from './SyncView';
export { SYNC_POLL_MS } from './useSyncStatus';
