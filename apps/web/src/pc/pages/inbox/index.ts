export { InboxView, inboxStatus, type InboxViewProps } from './InboxView';
