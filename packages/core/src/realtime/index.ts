export * from './bursts';
export * from './channel';
export * from './client';
export * from './longPoll';
