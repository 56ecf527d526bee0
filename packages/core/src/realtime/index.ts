export * from './channel';
export * from './client';
export * from './longPoll';
