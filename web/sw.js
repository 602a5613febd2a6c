// The page's files kept for a visit without the network. Each of the page's
// own files is asked of the network first, so an online visit always gets
// the newest build whole; with no answer, the copy kept from the last visit
// serves instead. The leaderboard's requests (its /v1/ and /watch/ paths,
// or any other host) are never kept: they go to the network as they are, and
// a send that fails waits in the game's own outbox.
'use strict';

const CACHE = 'glintway-page';
const PAGE = [
  './', 'index.html', 'glintway.js', 'glintway.wasm', 'glintway.data', 'manifest.webmanifest',
  'icons/icon-192.png', 'icons/icon-512.png', 'icons/icon-maskable-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      // One file missing (a page built without icons) keeps the others.
      .then((cache) => Promise.all(PAGE.map((file) => cache.add(file).catch(() => undefined))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// Whether `url` is one of the page's own files (not the leaderboard's).
function ownFile(url) {
  if (url.origin !== self.location.origin) return false;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return false;
  const rest = url.pathname.slice(scope.pathname.length);
  return !rest.startsWith('v1/') && !rest.startsWith('watch/');
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  // A run link's page (/watch/RUN_ID) is the page itself.
  const watchPage = url.origin === self.location.origin && request.mode === 'navigate' &&
    /\/watch\/[^/]+\/?$/.test(url.pathname);
  if (!ownFile(url) && !watchPage) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const answer = await fetch(request);
      if (answer.ok && !watchPage) {
        // The address without its query: ?lang=zh is the same page.
        await cache.put(url.origin + url.pathname, answer.clone());
      }
      return answer;
    } catch (offline) {
      const kept = watchPage ? await cache.match('index.html') : await cache.match(url.origin + url.pathname);
      if (kept) return kept;
      if (request.mode === 'navigate') {
        const page = await cache.match('index.html');
        if (page) return page;
      }
      throw offline;
    }
  })());
});
