// The scan worker: the module runs here, away from the page, one request at a time. The
// page stops a scan by ending this worker and starting another.
"use strict";

let tapirex = null;

function answer(message, transfer = []) {
  self.postMessage(message, transfer);
}

// A module that aborted (a RuntimeError: out of memory, a trap) cannot be called again: the
// page is told to start another worker.
function failed(id, error) {
  const text = error && error.message ? error.message : String(error);
  const fatal = error instanceof WebAssembly.RuntimeError || /^Aborted/.test(text);
  const memory = error instanceof RangeError || /memory|alloc|OOM/i.test(text);
  const message = memory ? "the recording is too long for this browser's memory"
    : fatal ? `the module stopped (${text})` : text;
  answer({ type: "failed", id, fatal, message });
}

async function start(message) {
  // The one-file page hands the module's script over as text; the hosted page has it beside
  // this file.
  if (typeof TapirexModule === "undefined") {
    importScripts(message.threads ? "tapirex-threads.js" : "tapirex.js", "tapirex-api.js");
  }
  // The threaded module's own workers load its script by this address.
  const settings = message.threads ? { mainScriptUrlOrBlob: new URL("tapirex-threads.js", self.location.href).href } : {};
  tapirex = await Tapirex.create(TapirexModule, message.wasm, settings);
  answer({ type: "ready" });
}

const handlers = {
  start,
  async scan(message) {
    let last = -1;
    const progress = (done) => {
      const percent = Math.floor(done * 100);
      if (percent !== last) {
        last = percent;
        answer({ type: "progress", id: message.id, done });
      }
    };
    const folder = tapirex.folders(message.earlier.concat([message.name])).pop();
    const started = performance.now();
    const result = await tapirex.scanAsync(message.name, new Uint8Array(message.bytes), folder, progress);
    const scanMs = performance.now() - started;
    answer(
      { type: "scanned", id: message.id, folder, scanMs, report: result.report, details: result.details,
        images: result.images },
      result.images.map((image) => image.bytes.buffer)
    );
  },
  encode(message) {
    const images = message.images.map((image) => ({ name: image.name, bytes: new Uint8Array(image.bytes) }));
    const tape = tapirex.encode(images, message.options);
    answer({ type: "encoded", id: message.id, wav: tape.wav, blocks: tape.blocks }, [tape.wav.buffer]);
  },
  info(message) {
    const info = tapirex.info(message.name, new Uint8Array(message.bytes), 64, message.views || []);
    answer({ type: "info", id: message.id, info });
  },
};

self.onmessage = async (event) => {
  const message = event.data;
  try {
    await handlers[message.type](message);
  } catch (error) {
    failed(message.id, error);
  }
};
