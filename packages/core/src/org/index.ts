export * from './person';
export * from './tree';
