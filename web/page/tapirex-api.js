// The module's calls as plain JavaScript: bytes in, JSON and bytes out. Loaded by the
// scan worker (importScripts) and by the Node tests (require).
(function (root) {
  "use strict";

  const kInput = "/in";
  const kOutput = "/out";

  class Tapirex {
    constructor(module) {
      this.module = module;
      this.progress = null;
      module.onScanProgress = (done) => {
        if (this.progress) this.progress(done);
      };
      for (const folder of [kInput, kOutput]) module.FS.mkdir(folder);
      module.FS.chdir(kOutput);
    }

    // `factory` is the module's TapirexModule; `wasm` its bytes, or a compiled
    // WebAssembly.Module (a worker started again reuses the page's).
    static async create(factory, wasm, settings = {}) {
      const options = Object.assign({}, settings);
      if (wasm instanceof WebAssembly.Module) {
        options.instantiateWasm = (imports, receive) => {
          WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
          return {};
        };
      } else if (wasm) {
        options.wasmBinary = wasm;
      }
      return new Tapirex(await factory(options));
    }

    call(name, types, args) {
      const text = this.module.ccall(name, "string", types, args);
      return JSON.parse(text);
    }

    // The output folder of each recording name, as the command line names them.
    folders(names) {
      return this.call("tapirex_folders", ["string"], [names.join("\n")]);
    }

    // Scans one recording (`bytes`, a Uint8Array) into `folder`. Returns {report, details,
    // images: [{file, bytes}]}: report is `tapirex-cli scan --json` of this recording.
    // Throws when the module itself failed.
    scan(name, bytes, folder, onProgress, extension = "mzt") {
      const FS = this.module.FS;
      const input = kInput + "/recording" + Tapirex.extensionOf(name);
      FS.writeFile(input, bytes);
      this.progress = onProgress || null;
      let answer;
      try {
        answer = this.call("tapirex_scan", ["string", "string", "string", "string"], [input, name, folder, extension]);
      } finally {
        this.progress = null;
        FS.unlink(input);
      }
      return this.collect(answer);
    }

    // The same, as a promise. With the threaded module the scan runs on a thread of its own
    // and this polls for its end, leaving the module's main thread free to start the
    // scan's threads.
    async scanAsync(name, bytes, folder, onProgress, extension = "mzt") {
      if (!this.module._tapirex_scan_start) return this.scan(name, bytes, folder, onProgress, extension);
      const FS = this.module.FS;
      const input = kInput + "/recording" + Tapirex.extensionOf(name);
      FS.writeFile(input, bytes);
      let text = "";
      try {
        const args = [input, name, folder, extension];
        if (!this.module.ccall("tapirex_scan_start", "number", ["string", "string", "string", "string"], args))
          throw new Error("a scan is running already");
        while (!(text = this.module.ccall("tapirex_scan_poll", "string", [], []))) {
          await new Promise((resolve) => setTimeout(resolve, 25));
          if (onProgress) onProgress(this.module.ccall("tapirex_scan_progress", "number", [], []));
        }
      } finally {
        FS.unlink(input);
      }
      return this.collect(JSON.parse(text));
    }

    // The images the answer names, read out of the module's files (and removed there).
    collect(answer) {
      if (answer.error) throw new Error(answer.error);
      const FS = this.module.FS;
      const images = [];
      for (const recording of answer.report.recordings) {
        for (const program of recording.programs) {
          if (program.file === null) continue;
          images.push({ file: program.file, bytes: FS.readFile(program.file) });
          FS.unlink(program.file);
        }
      }
      return { report: answer.report, details: answer.details, images };
    }

    // The name's extension decides, as on disk, whether unknown bytes are taken raw.
    static extensionOf(name) {
      const match = /\.[A-Za-z0-9]{1,8}$/.exec(name);
      return match ? match[0] : "";
    }

    // Writes images ([{name, bytes}]) as one tape. Returns {wav, blocks}; throws with the
    // reason when an image is refused.
    encode(images, options) {
      const FS = this.module.FS;
      const paths = images.map((image, i) => {
        const path = kInput + "/" + i + "-" + image.name.replace(/[\/]/g, "_");
        FS.writeFile(path, image.bytes);
        return path;
      });
      const output = kInput + "/tape.wav";
      try {
        const answer = this.call(
          "tapirex_encode",
          ["string", "string", "string", "number", "number", "number"],
          [paths.join("\n"), output, options.family, options.rate, options.bits, options.copies]
        );
        if (answer.error) throw new Error(answer.error);
        const wav = FS.readFile(output);
        FS.unlink(output);
        return { wav, blocks: answer.blocks };
      } finally {
        for (const path of paths) FS.unlink(path);
      }
    }

    // `tapirex-cli info --json` of one image; its "error" says when it is none. `views`:
    // any of "list", "disassembly", "text", "dump".
    info(name, bytes, dump = 64, views = []) {
      const FS = this.module.FS;
      const path = kInput + "/image";
      FS.writeFile(path, bytes);
      try {
        return this.call("tapirex_info", ["string", "string", "number", "string"], [path, name, dump, views.join(",")]);
      } finally {
        FS.unlink(path);
      }
    }
  }

  if (typeof module === "object" && module.exports) module.exports = Tapirex;
  else root.Tapirex = Tapirex;
})(typeof self !== "undefined" ? self : this);
