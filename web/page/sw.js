// Keeps the page working offline: every file it loads is answered from the network when
// there is one (so a new build shows at once) and from the cache when there is not.
"use strict";

const kCache = "tapirex";
const kFiles = ["./", "index.html", "style.css", "app.js", "zip.js", "worker.js", "tapirex-api.js", "tapirex.js", "tapirex.wasm"];
const kNetworkTimeoutMs = 5000;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

async function answer(request) {
  const cache = await caches.open(kCache);
  try {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), kNetworkTimeoutMs);
    const response = await fetch(request, { signal: controller.signal });
    clearTimeout(timer);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (offline) {
    const cached = await cache.match(request, { ignoreSearch: true });
    if (cached) return cached;
    throw offline;
  }
}

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  event.respondWith(answer(event.request));
});
