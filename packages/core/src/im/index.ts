export * from './sendToChat';
