// What the web tests share: a runner that prints "N passed, N failed" and the module loaded
// into Node.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const cleanups = [];

// Runs `fn` once every test has run, pass or fail.
function after(fn) {
  cleanups.push(fn);
}

// Runs `body(test)`, where test(name, fn) runs fn (sync or async) and counts it, in order;
// exits 1 when any failed.
async function run(body) {
  let passed = 0;
  let failed = 0;
  let finished = false;
  // A wait that nothing can end empties the event loop and Node leaves quietly: that fails.
  process.on("exit", () => {
    if (finished) return;
    console.log(`FAIL the tests stopped before the end\n${passed} passed, ${failed + 1} failed`);
    process.exitCode = 1;
  });
  const pending = [];
  const test = (name, fn) => {
    pending.push(async () => {
      let timer;
      try {
        // Every step waits for less than this; a test that does not end is a failure.
        const limit = new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error("no end after 3 minutes")), 180000);
        });
        await Promise.race([fn(), limit]);
        passed++;
        console.log(`ok   ${name}`);
      } catch (error) {
        failed++;
        console.log(`FAIL ${name}\n     ${String(error && error.stack ? error.stack : error).split("\n").join("\n     ")}`);
      } finally {
        clearTimeout(timer);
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
  for (const cleanup of cleanups) await cleanup().catch(() => {});
  finished = true;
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

module.exports = { run, after, loadModule };
