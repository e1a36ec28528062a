// Keeps the page's few files, so it opens offline once it has been loaded;
// a new build replaces them (the cache's name carries the version).
const CACHE = "veltrix-@VELTRIX_VERSION@";
const FILES = ["./", "index.html", "app.js", "style.css", "veltrix.js", "veltrix.wasm", "zh.json",
               "manifest.webmanifest", "icons/icon-192.png", "icons/icon-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

// The page that installed it is served by it from now on, not from its next load.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The network first (a newer page when there is one), the kept copy offline.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET" || new URL(event.request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(event.request).then((response) => {
    const copy = response.clone();
    caches.open(CACHE).then((cache) => cache.put(event.request, copy));
    return response;
  }).catch(() => caches.match(event.request)));
});
