export * from './nativeDownloads';
export * from './speed';
export * from './shellDownloads';
