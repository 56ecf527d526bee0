export * from './engine';
export * from './hashing';
export * from './placement';
export * from './records';
export * from './task';
export * from './types';
