// The location-hash helpers live with the runtime adapter, which needs them for the IM login.
export {
  clearLocationHash,
  lockZivedovirEntry,
  parseAppHash,
  restoreReturnHash,
  RETURN_HASH_KEY,
  saveReturnHash,
  type AppHash,
} from '@harbex/core';
