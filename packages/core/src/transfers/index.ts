export * from './nativeDownloads';
export * from './speed';
