// Folder browsing as both interfaces use it: the listing rules, the browsing store and the rules
// for names typed by the user.
export * from './browsing';
export * from './listing';
export * from './names';
