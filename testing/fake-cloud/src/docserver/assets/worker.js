/* global self -- runs as a service worker */
// A document-server worker: it takes over at once and keeps nothing. It answers no fetches, so
// a page it controls still reaches the network.
self.addEventListener('install', function () {
  self.skipWaiting();
});
self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});
