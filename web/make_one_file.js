// Makes SITE/tapirex.html: the page with its styles, scripts and module inside, so that the
// one file works opened from disk (file://), with no server and no network.
//
//   node web/make_one_file.js SITE_DIR
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const site = process.argv[2];
const read = (name) => fs.readFileSync(path.join(site, name), "utf8");

// Text inside a <script> or <style> element ends at the first "</script" or "</style".
function inline(text, name) {
  if (/<\/(script|style)/i.test(text)) throw new Error(`${name} holds a closing tag and cannot be inlined`);
  return text;
}

let page = read("index.html");
const replaceOnce = (from, to) => {
  if (!page.includes(from)) throw new Error(`index.html has no ${from}`);
  page = page.replace(from, () => to);
};
replaceOnce('<link rel="stylesheet" href="style.css">', `<style>\n${inline(read("style.css"), "style.css")}</style>`);
replaceOnce('<script src="zip.js"></script>', `<script>\n${inline(read("zip.js"), "zip.js")}</script>`);
const carried = [
  ["tapirex-module-source", "tapirex.js"],
  ["tapirex-api-source", "tapirex-api.js"],
  ["tapirex-worker-source", "worker.js"],
]
  .map(([id, name]) => `<script type="text/plain" id="${id}">\n${inline(read(name), name)}</script>`)
  .join("\n");
const wasm = fs.readFileSync(path.join(site, "tapirex.wasm")).toString("base64");
replaceOnce(
  '<script src="app.js"></script>',
  `${carried}\n<script type="application/octet-stream" id="tapirex-wasm">${wasm}</script>\n` +
    `<script>\n${inline(read("app.js"), "app.js")}</script>`
);
fs.writeFileSync(path.join(site, "tapirex.html"), page);
