export * from './highlight';
export * from './locator';
export * from './notices';
export * from './versionedName';
