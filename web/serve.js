// Serves the built site on localhost, cross-origin isolated (so the threaded module can
// load), and prints its address.
//
//   node web/serve.js SITE_DIR [PORT]      (PORT 0: any free one)
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const site = path.resolve(process.argv[2] || "build-web/site");
const port = Number(process.argv[3] ?? 8765);
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
};

const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  let file = path.normalize(path.join(site, decodeURIComponent(url.pathname)));
  if (!file.startsWith(site)) {
    response.writeHead(403).end();
    return;
  }
  if (url.pathname.endsWith("/")) file = path.join(file, "index.html");
  fs.readFile(file, (error, bytes) => {
    if (error) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[path.extname(file)] || "application/octet-stream",
      "Cross-Origin-Opener-Policy": "same-origin",
      "Cross-Origin-Embedder-Policy": "require-corp",
      "Cache-Control": "no-cache",
    });
    response.end(bytes);
  });
});
server.listen(port, "127.0.0.1", () => {
  console.log(`Tapirex is at http://127.0.0.1:${server.address().port}/  (Ctrl+C stops it)`);
});
