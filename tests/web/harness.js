// What the web tests share: a runner that prints "N passed, N failed" and the module loaded
// into Node.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

// Runs `body(test)`, where test(name, fn) runs fn (sync or async) and counts it; exits 1
// when any failed.
async function run(body) {
  let passed = 0;
  let failed = 0;
  const pending = [];
  const test = (name, fn) => {
    pending.push(async () => {
      try {
        await fn();
        passed++;
        console.log(`ok   ${name}`);
      } catch (error) {
        failed++;
        console.log(`FAIL ${name}\n     ${String(error && error.stack ? error.stack : error).split("\n").join("\n     ")}`);
      }
    });
  };
  try {
    await body(test);
    for (const step of pending) await step();
  } catch (error) {
    failed++;
    console.log(`FAIL setup\n     ${error && error.stack ? error.stack : error}`);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

// The module and its API from the built site, the wasm bytes handed over (its loader would
// fetch() a file path).
async function loadModule(site) {
  const factory = require(path.resolve(site, "tapirex.js"));
  const Tapirex = require(path.resolve(site, "tapirex-api.js"));
  return Tapirex.create(factory, fs.readFileSync(path.join(site, "tapirex.wasm")));
}

module.exports = { run, loadModule };
