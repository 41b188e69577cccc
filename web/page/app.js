// The page: takes recordings and images, hands them to the scan worker one at a time and
// shows what comes back. Nothing leaves the browser.
(function () {
  "use strict";

  const kStartTimeoutMs = 60000; // loading and compiling the module
  const kQuietTimeoutMs = 120000; // a scan that says nothing for this long has stopped
  const kRequestTimeoutMs = 60000; // encode, info
  const kDecodeTimeoutMs = 120000; // the browser's own decoder
  const kImageExtensions = /\.(mzt|mzf|m12)$/i;
  const kBrowserDecoded = /\.(flac|mp3|ogg|oga|opus|m4a|aac|webm)$/i;

  const $ = (id) => document.getElementById(id);
  const oneFile = document.getElementById("tapirex-wasm") !== null;

  // ---- The worker -------------------------------------------------------------------

  const engine = {
    worker: null,
    wasm: null, // the compiled module, shared by every worker started
    threads: false,
    ready: null,
    pending: new Map(), // id -> {resolve, reject, onProgress, timer, quietMs}
    nextId: 1,
  };

  function moduleSources() {
    const text = (id) => document.getElementById(id).textContent;
    return [text("tapirex-module-source"), text("tapirex-api-source"), text("tapirex-worker-source")];
  }

  async function compileModule() {
    if (oneFile) {
      const base64 = document.getElementById("tapirex-wasm").textContent.trim();
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      return WebAssembly.compile(bytes);
    }
    const name = engine.threads ? "tapirex-threads.wasm" : "tapirex.wasm";
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }

  function withTimeout(promise, ms, what) {
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${Math.round(ms / 1000)} s`)), ms);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
  }

  function rejectAll(error) {
    for (const [, request] of engine.pending) {
      clearTimeout(request.timer);
      request.reject(error);
    }
    engine.pending.clear();
  }

  function startWorker() {
    if (engine.worker) engine.worker.terminate();
    let worker;
    if (oneFile) {
      const blob = new Blob(moduleSources(), { type: "text/javascript" });
      worker = new Worker(URL.createObjectURL(blob));
    } else {
      worker = new Worker("worker.js");
    }
    engine.worker = worker;
    engine.ready = withTimeout(
      (async () => {
        if (!engine.wasm) engine.wasm = await compileModule();
        await new Promise((resolve, reject) => {
          worker.onmessage = (event) => {
            if (event.data.type === "ready") resolve();
            else if (event.data.type === "failed") reject(new Error(event.data.message));
          };
          worker.onerror = (event) => {
            event.preventDefault();
            reject(new Error(event.message || "the module could not start"));
          };
          worker.postMessage({ type: "start", wasm: engine.wasm, threads: engine.threads });
        });
        worker.onmessage = onWorkerMessage;
        worker.onerror = (event) => {
          event.preventDefault();
          restartAfter(new Error(`the module stopped: ${event.message || "unknown error"}`));
        };
      })(),
      kStartTimeoutMs,
      "starting the module"
    );
    engine.ready.catch(() => {});
    return engine.ready;
  }

  // The module failed in a way it cannot recover from (an abort): every request still open
  // fails with the reason and a fresh worker takes over.
  function restartAfter(error) {
    rejectAll(error);
    startWorker().catch((failure) => showMessage(`The module could not be started again: ${failure.message}`, "error"));
  }

  function armTimer(id, request) {
    clearTimeout(request.timer);
    request.timer = setTimeout(() => {
      engine.pending.delete(id);
      request.reject(new Error(`the module did not answer for ${Math.round(request.quietMs / 1000)} s`));
      startWorker().catch(() => {});
    }, request.quietMs);
  }

  function onWorkerMessage(event) {
    const message = event.data;
    const request = engine.pending.get(message.id);
    if (!request) return;
    if (message.type === "progress") {
      armTimer(message.id, request);
      if (request.onProgress) request.onProgress(message.done);
      return;
    }
    clearTimeout(request.timer);
    engine.pending.delete(message.id);
    if (message.type === "failed") {
      request.reject(new Error(message.message));
      if (message.fatal) restartAfter(new Error(message.message));
    } else {
      request.resolve(message);
    }
  }

  async function ask(message, { transfer = [], onProgress = null, quietMs = kRequestTimeoutMs } = {}) {
    await engine.ready;
    const id = engine.nextId++;
    return new Promise((resolve, reject) => {
      const request = { resolve, reject, onProgress, quietMs };
      engine.pending.set(id, request);
      armTimer(id, request);
      engine.worker.postMessage(Object.assign({ id }, message), transfer);
    });
  }

  // ---- Reading files ----------------------------------------------------------------

  function readFile(file) {
    // A minute, and a second more for every 5 MB: a slow disk still reads a long tape.
    const ms = kRequestTimeoutMs + file.size / 5000;
    return withTimeout(file.arrayBuffer(), ms, `reading ${file.name}`).catch((error) => {
      if (error instanceof RangeError || /memory|allocat/i.test(error.message))
        throw new Error(`${file.name} is too long for this browser's memory`);
      throw error;
    });
  }

  // The browser's decoder, for what the module's libsndfile lacks: its samples as a 32-bit
  // float WAV file of every channel, which the module then reads like any other.
  async function decodeInBrowser(bytes) {
    const context = new OfflineAudioContext(1, 1, 44100);
    const audio = await withTimeout(context.decodeAudioData(bytes), kDecodeTimeoutMs, "decoding");
    const channels = audio.numberOfChannels;
    const frames = audio.length;
    const data = [];
    for (let c = 0; c < channels; c++) data.push(audio.getChannelData(c));
    const wav = new DataView(new ArrayBuffer(44 + frames * channels * 4));
    const text = (at, s) => [...s].forEach((ch, i) => wav.setUint8(at + i, ch.charCodeAt(0)));
    text(0, "RIFF");
    wav.setUint32(4, 36 + frames * channels * 4, true);
    text(8, "WAVE");
    text(12, "fmt ");
    wav.setUint32(16, 16, true);
    wav.setUint16(20, 3, true); // IEEE float
    wav.setUint16(22, channels, true);
    wav.setUint32(24, audio.sampleRate, true);
    wav.setUint32(28, audio.sampleRate * channels * 4, true);
    wav.setUint16(32, channels * 4, true);
    wav.setUint16(34, 32, true);
    text(36, "data");
    wav.setUint32(40, frames * channels * 4, true);
    let at = 44;
    for (let i = 0; i < frames; i++) {
      for (let c = 0; c < channels; c++, at += 4) wav.setFloat32(at, data[c][i], true);
    }
    return wav.buffer;
  }

  // ---- What the page holds ----------------------------------------------------------

  const state = {
    recordings: [], // {name, folder, report, details, images: Map(file -> bytes), note}
    queue: [],
    scanning: false,
    job: null, // {cancelled}: the recording in hand; Cancel marks it, whatever step it is at
  };

  function showMessage(text, kind = "info") {
    const line = document.createElement("p");
    line.className = `message ${kind}`;
    line.textContent = text;
    $("messages").prepend(line);
    while ($("messages").children.length > 6) $("messages").lastChild.remove();
  }

  function hex(value, digits = 4) {
    return value.toString(16).toUpperCase().padStart(digits, "0");
  }

  function download(name, bytes, type = "application/octet-stream") {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function baseName(path) {
    return path.slice(path.lastIndexOf("/") + 1);
  }

  // ---- Scanning ---------------------------------------------------------------------

  function takeFiles(files) {
    const recordings = [];
    const images = [];
    for (const file of files) (kImageExtensions.test(file.name) ? images : recordings).push(file);
    for (const image of images) showImage(image);
    if (recordings.length) {
      state.queue.push(...recordings);
      if (!state.scanning) scanQueue();
    }
  }

  function setBusy(busy, label = "") {
    $("busy").hidden = !busy;
    $("progress-label").textContent = label;
    setProgress(0);
  }

  function setProgress(done) {
    const percent = Math.max(0, Math.min(100, Math.floor(done * 100)));
    $("progress").value = percent;
    $("percent").textContent = `${percent}%`;
  }

  async function scanQueue() {
    state.scanning = true;
    try {
      // Cancel empties the queue; what is chosen after it is scanned by this same loop.
      while (state.queue.length) {
        const file = state.queue.shift();
        const waiting = state.queue.length ? ` (${state.queue.length} more waiting)` : "";
        setBusy(true, `Scanning ${file.name}${waiting}…`);
        const job = { cancelled: false };
        state.job = job;
        try {
          await scanFile(file, job);
        } catch (error) {
          if (job.cancelled) continue;
          showMessage(`${file.name}: ${error.message}. The page is ready for another recording.`, "error");
        }
      }
    } finally {
      state.scanning = false;
      setBusy(false);
    }
  }

  async function scanOnce(name, bytes) {
    return ask(
      { type: "scan", name, bytes, earlier: state.recordings.map((r) => r.name) },
      { transfer: [bytes], onProgress: setProgress, quietMs: kQuietTimeoutMs }
    );
  }

  async function scanFile(file, job) {
    const goOn = (value) => {
      if (job.cancelled) throw new Error("cancelled");
      return value;
    };
    let bytes = goOn(await readFile(file));
    let note = "";
    let result;
    if (kBrowserDecoded.test(file.name)) {
      bytes = goOn(await decodeInBrowser(bytes));
      note = "Decoded by the browser at its own rate, so the samples can differ slightly from tapirex-cli's.";
      result = goOn(await scanOnce(file.name, bytes));
    } else {
      const copy = bytes.slice(0);
      result = goOn(await scanOnce(file.name, bytes));
      const error = result.report.recordings[0].error;
      // What the module's libsndfile cannot read the browser may (AAC, for one).
      if (error && /not audio in a format/.test(error) && !/\.wav$/i.test(file.name)) {
        try {
          const decoded = goOn(await decodeInBrowser(copy));
          result = goOn(await scanOnce(file.name, decoded));
          note = "Decoded by the browser at its own rate, so the samples can differ slightly from tapirex-cli's.";
        } catch (ignored) {
          goOn(); // the module's reason stands, unless the scan was cancelled meanwhile
        }
      }
    }
    const images = new Map(result.images.map((image) => [image.file, image.bytes]));
    const recording = { name: file.name, folder: result.folder, report: result.report, details: result.details, images,
      note, scanMs: result.scanMs };
    state.recordings.push(recording);
    showRecording(recording);
  }

  $("cancel").addEventListener("click", () => {
    if (state.job) state.job.cancelled = true;
    const left = state.queue.length;
    state.queue = [];
    rejectAll(new Error("cancelled"));
    startWorker().catch(() => {});
    showMessage(`Scan cancelled${left ? `; ${left} waiting recording${left === 1 ? "" : "s"} dropped` : ""}.`);
    setBusy(false);
  });

  // ---- Results ----------------------------------------------------------------------

  function el(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === "class") node.className = value;
      else if (key === "text") node.textContent = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) if (child !== null) node.append(child);
    return node;
  }

  function rangesText(ranges) {
    // Image offsets, as the command line writes them.
    return ranges.map(([first, last]) => (first === last ? String(first) : `${first}-${last}`)).join(", ");
  }

  function evidenceText(evidence) {
    if (evidence === undefined || evidence === null) return "";
    if (typeof evidence === "string") return evidence;
    if (Array.isArray(evidence)) return evidence.map(evidenceText).join("; ");
    if (typeof evidence === "object")
      return Object.entries(evidence).map(([key, value]) => `${key}: ${evidenceText(value)}`).join(", ");
    return String(evidence);
  }

  function overview(recording) {
    const total = Math.max(1, recording.details.samples);
    const bar = el("div", { class: "overview", role: "img" });
    let blocks = 0;
    const add = (kind, span, program) => {
      if (!span) return;
      const left = (span[0] / total) * 100;
      const width = Math.max(((span[1] - span[0]) / total) * 100, 0.15);
      const part = el("span", { class: `part ${kind}`, "data-program": String(program) });
      part.style.left = `${left}%`;
      part.style.width = `${width}%`;
      bar.append(part);
    };
    recording.details.programs.forEach((program, i) => {
      for (const place of [program.header_place, program.body_place]) {
        if (!place) continue;
        blocks++;
        add("leader", place.leader, i);
        add("mark", place.mark, i);
        add("data", place.data, i);
        add("second", place.second, i);
      }
    });
    // Damage last, over the block it lies in.
    recording.details.programs.forEach((program, i) => {
      for (const place of [program.header_place, program.body_place])
        if (place) for (const span of place.damaged) add("damaged", span, i);
    });
    const rate = recording.report.recordings[0].rate || 0;
    const seconds = rate ? ` over ${(total / rate).toFixed(1)} s` : "";
    bar.setAttribute("aria-label", `${blocks} blocks placed${seconds}`);
    return bar;
  }

  function blockCell(block, line) {
    const cell = el("td", { class: `status ${block.status}` });
    cell.append(el("div", {}, el("span", { class: "word", text: block.status }), el("span", { class: "line", text: line })));
    return cell;
  }

  function highlight(table, bar, number) {
    for (const row of table.querySelectorAll("tbody tr")) row.classList.toggle("current", row.dataset.program === String(number));
    for (const part of bar.querySelectorAll(".part"))
      part.classList.toggle("dim", number !== null && part.dataset.program !== String(number));
  }

  function showRecording(recording) {
    const entry = recording.report.recordings[0];
    // How long the module took to load and scan it, for the benchmark.
    const box = el("article", { class: "recording", "data-scan-ms": String(Math.round(recording.scanMs)) });
    box.append(el("h3", { text: recording.name }));
    if (recording.note) box.append(el("p", { class: "note", text: recording.note }));
    for (const warning of recording.details.warnings) box.append(el("p", { class: "message warning", text: warning }));
    if (entry.error) {
      box.append(el("p", { class: "message error", text: entry.error }));
      $("recordings").append(box);
      $("results").hidden = false;
      return;
    }
    const programs = entry.programs;
    const verified = programs.filter((p) => p.verified).length;
    box.append(el("p", { class: "summary", text:
      `${programs.length} program${programs.length === 1 ? "" : "s"} found, ${verified} verified` +
      ` (${entry.rate} samples per second, ${entry.channels} channel${entry.channels === 1 ? "" : "s"}).` }));
    const bar = overview(recording);
    box.append(bar);

    const table = el("table", { class: "programs" });
    const head = el("tr");
    // What a program's bytes rest on, when the report says.
    const evidence = programs.some((p) => p.evidence !== undefined);
    const titles = ["#", "Name", "Attr.", "Size", "Load", "Exec", "Header", "Body"]
      .concat(evidence ? ["Evidence"] : [], ["Damaged bytes", "Image"]);
    for (const title of titles) head.append(el("th", { scope: "col", text: title }));
    table.append(el("thead", {}, head));
    const body = el("tbody");
    programs.forEach((program, i) => {
      const details = recording.details.programs[i];
      const row = el("tr", { tabindex: "0", "data-program": String(i), class: program.verified ? "verified" : "failed" });
      row.append(el("td", { text: String(program.number) }));
      row.append(el("td", { class: "name", text: program.name || "(no header)" }));
      row.append(el("td", { text: hex(program.attribute, 2) }));
      row.append(el("td", { text: String(program.size) }));
      row.append(el("td", { text: hex(program.load) }));
      row.append(el("td", { text: hex(program.exec) }));
      row.append(blockCell(program.header, details.header_line));
      row.append(blockCell(program.body, details.body_line));
      const damaged = program.header.damaged.concat(program.body.damaged);
      if (evidence) row.append(el("td", { class: "evidence", text: evidenceText(program.evidence) }));
      row.append(el("td", { class: "damage", text: damaged.length ? rangesText(damaged) : "none" }));
      const cell = el("td", { class: "file" });
      if (program.file && recording.images.has(program.file)) {
        const button = el("button", { type: "button", class: "link", text: baseName(program.file) });
        button.setAttribute("aria-label", `Download ${baseName(program.file)}`);
        button.addEventListener("click", (event) => {
          event.stopPropagation();
          download(baseName(program.file), recording.images.get(program.file));
        });
        cell.append(button);
        const more = el("button", { type: "button", class: "link secondary-link", text: "contents" });
        more.setAttribute("aria-label", `Contents of ${program.name || baseName(program.file)}`);
        more.setAttribute("aria-expanded", "false");
        more.addEventListener("click", (event) => {
          event.stopPropagation();
          const open = box.querySelector(`.program-contents[data-program="${i}"]`);
          if (open) {
            open.remove();
            more.setAttribute("aria-expanded", "false");
            return;
          }
          const panel = el("div", { class: "program-contents", "data-program": String(i) },
            el("h4", { text: `${program.number}. ${program.name || baseName(program.file)}` }),
            contentsViewer(baseName(program.file), recording.images.get(program.file), damaged));
          box.append(panel);
          more.setAttribute("aria-expanded", "true");
          panel.querySelector("select").focus();
        });
        cell.append(el("br"), more);
      } else {
        cell.textContent = program.file_status === "withheld"
          ? "not written: both copies pass their checksums with other bytes"
          : program.file_error || "not written";
      }
      row.append(cell);
      titles.forEach((title, c) => row.children[c].setAttribute("data-label", title));
      const choose = () => highlight(table, bar, row.classList.contains("current") ? null : i);
      row.addEventListener("click", choose);
      row.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          choose();
        }
      });
      body.append(row);
    });
    table.append(body);
    // A click on a block in the overview picks its program, as a click on its row does.
    bar.addEventListener("click", (event) => {
      const part = event.target.closest(".part");
      if (!part) return;
      const row = body.querySelector(`tr[data-program="${part.dataset.program}"]`);
      row.click();
      row.focus();
    });
    box.append(el("div", { class: "table-scroll" }, table));
    $("recordings").append(box);
    $("results").hidden = false;
  }

  $("download-all").addEventListener("click", () => {
    const entries = [];
    for (const recording of state.recordings)
      for (const [file, bytes] of recording.images) entries.push({ name: file, bytes });
    if (!entries.length) {
      showMessage("There are no images to download yet.");
      return;
    }
    download("tapirex-images.zip", TapirexZip.makeZip(entries), "application/zip");
  });

  $("clear").addEventListener("click", () => {
    state.recordings = [];
    $("recordings").replaceChildren();
    $("results").hidden = true;
  });

  // ---- Contents: what a program holds -------------------------------------------------

  const kViews = [["list", "As it suits the program"], ["disassembly", "Z80 disassembly"], ["text", "Text"],
    ["dump", "Hex dump"]];

  // A viewer of the image `bytes`: a choice of view and its lines, those showing a byte in
  // `damaged` ([first, last] image offsets) marked.
  function contentsViewer(name, bytes, damaged = []) {
    const box = el("div", { class: "contents" });
    const id = `view-${engine.nextId}-${Math.random().toString(36).slice(2, 8)}`;
    const choice = el("select", { id });
    for (const [value, label] of kViews) choice.append(el("option", { value, text: label }));
    const lines = el("pre", { class: "view", tabindex: "0" });
    const heading = el("p", { class: "note" });
    box.append(el("label", { for: id, text: "Contents " }), choice, heading, lines);
    const show = async () => {
      lines.textContent = "…";
      try {
        const copy = bytes.slice(0).buffer;
        const { info } = await ask({ type: "info", name, bytes: copy, views: [choice.value] }, { transfer: [copy] });
        if (info.error) throw new Error(info.error);
        const view = info.views[0];
        heading.textContent = view.basic ? `${view.kind}, read as ${view.basic}` : view.kind;
        lines.replaceChildren();
        for (const line of view.lines) {
          const first = line.offset + 128;
          const last = first + Math.max(line.length, 1) - 1;
          const doubt = damaged.some(([a, b]) => a <= last && b >= first);
          lines.append(el("span", { class: doubt ? "doubt" : "", text: line.text + "\n" }));
        }
      } catch (error) {
        lines.textContent = `Not shown: ${error.message}`;
      }
    };
    choice.addEventListener("change", show);
    show();
    return box;
  }

  // ---- Images: info and encode --------------------------------------------------------

  async function showImage(file) {
    try {
      const bytes = await readFile(file);
      const copy = bytes.slice(0);
      const { info } = await ask({ type: "info", name: file.name, bytes }, { transfer: [bytes] });
      const box = el("article", { class: "image" });
      box.append(el("h3", { text: file.name }));
      if (info.error) {
        box.append(el("p", { class: "message error", text: info.error }));
      } else {
        const facts = el("dl", { class: "facts" });
        const add = (term, value) => facts.append(el("dt", { text: term }), el("dd", { text: value }));
        add("Name", `"${info.name}"`);
        add("Attribute", `${hex(info.attribute, 2)} (${info.type})`);
        add("Size", `${info.size} bytes (${hex(info.size)})`);
        add("Load", hex(info.load));
        add("Exec", hex(info.exec));
        const check = { ok: "the file holds the whole body", short: `only ${info.body_bytes} bytes follow the header`,
          long: `${info.body_bytes - info.size} bytes after the body, not part of the program` }[info.size_check];
        add("Body", check);
        box.append(facts);
        const dump = info.dump.match(/../g) || [];
        const lines = [];
        for (let i = 0; i < dump.length; i += 16) lines.push(`${hex(i)}  ${dump.slice(i, i + 16).join(" ")}`);
        if (lines.length) box.append(el("pre", { class: "dump", text: lines.join("\n") }));
        box.append(contentsViewer(file.name, new Uint8Array(copy)));
      }
      $("image-list").prepend(box);
      $("images").hidden = false;
    } catch (error) {
      showMessage(`${file.name}: ${error.message}`, "error");
    }
  }

  $("encode-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const files = [...$("encode-images").files];
    const result = $("encode-result");
    if (!files.length) {
      result.textContent = "Choose one or more images first.";
      return;
    }
    $("encode-button").disabled = true;
    result.textContent = "Writing…";
    try {
      const images = [];
      for (const file of files) images.push({ name: file.name, bytes: await readFile(file) });
      const options = { family: $("family").value, rate: Number($("rate").value), bits: Number($("bits").value),
        copies: Number($("copies").value) };
      const tape = await ask({ type: "encode", images, options }, { transfer: images.map((i) => i.bytes) });
      const name = files.length === 1 ? files[0].name.replace(/\.[^.]*$/, "") + ".wav" : "tape.wav";
      const seconds = (tape.wav.length - 44) / (options.rate * (options.bits / 8));
      result.textContent = `${name}: ${files.length} program${files.length === 1 ? "" : "s"}, ${seconds.toFixed(1)} s. `;
      const button = el("button", { type: "button", class: "link", text: `Download ${name}` });
      button.addEventListener("click", () => download(name, tape.wav, "audio/wav"));
      result.append(button);
    } catch (error) {
      result.textContent = `Not written: ${error.message}`;
    } finally {
      $("encode-button").disabled = false;
    }
  });

  // ---- Dropping and choosing -----------------------------------------------------------

  $("files").addEventListener("change", (event) => {
    takeFiles([...event.target.files]);
    event.target.value = "";
  });
  for (const type of ["dragenter", "dragover"])
    document.addEventListener(type, (event) => {
      event.preventDefault();
      $("drop").classList.add("over");
    });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) $("drop").classList.remove("over");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    $("drop").classList.remove("over");
    takeFiles([...event.dataTransfer.files]);
  });

  // ---- Starting -----------------------------------------------------------------------

  // The threaded module needs a cross-origin isolated page and a host that has it; else
  // the single-threaded one does the same work on one core.
  (async () => {
    if (!oneFile && self.crossOriginIsolated === true) {
      try {
        engine.wasm = await withTimeout(
          fetch("tapirex-threads.wasm").then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
            .then((bytes) => WebAssembly.compile(bytes)),
          kStartTimeoutMs, "loading the threaded module");
        engine.threads = true;
      } catch (absent) {
        engine.wasm = null;
      }
    }
    $("engine").textContent = engine.threads ? "Scans use every core of this computer." : "";
    await startWorker();
  })().catch((error) => showMessage(`The module could not be started: ${error.message}`, "error"));

  if (!oneFile && "serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
})();
