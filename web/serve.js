// Serves the built site on localhost, cross-origin isolated (so the threaded module can
// load), and prints its address. A file is looked for in each folder in turn, so that the
// threaded build's module sits beside the page.
//
//   node web/serve.js SITE_DIR... [PORT]      (PORT 0: any free one; default 8765)
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const given = process.argv.slice(2);
const port = Number(given.find((arg) => /^\d+$/.test(arg)) ?? 8765);
const sites = given.filter((arg) => !/^\d+$/.test(arg)).map((folder) => path.resolve(folder));
if (!sites.length) sites.push(path.resolve("build-web/site"));
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
};

function send(response, file, bytes) {
  response.writeHead(200, {
    "Content-Type": types[path.extname(file)] || "application/octet-stream",
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cache-Control": "no-cache",
  });
  response.end(bytes);
}

const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  const relative = path.normalize(decodeURIComponent(url.pathname) + (url.pathname.endsWith("/") ? "index.html" : ""));
  if (relative.split(path.sep).includes("..")) {
    response.writeHead(403).end();
    return;
  }
  const look = (i) => {
    if (i === sites.length) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    const file = path.join(sites[i], relative);
    fs.readFile(file, (error, bytes) => (error ? look(i + 1) : send(response, file, bytes)));
  };
  look(0);
});
server.listen(port, "127.0.0.1", () => {
  console.log(`Tapirex is at http://127.0.0.1:${server.address().port}/  (Ctrl+C stops it)`);
});
