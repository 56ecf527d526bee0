export * from './cells';
export * from './clipboard';
export * from './expiry';
export * from './links';
export * from './offer';
export * from './tickets';
