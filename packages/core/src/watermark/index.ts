export * from './text';
export * from './tile';
