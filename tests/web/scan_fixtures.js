// Scans every fixture recording with the WebAssembly module and with `tapirex-cli scan`,
// and compares the reports and the images, names and bytes.
//
//   node tests/web/scan_fixtures.js SITE_DIR TAPIREX_CLI [FIXTURES_DIR]
"use strict";

const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");

const [site, cli, fixtures = path.join(__dirname, "..", "fixtures")] = process.argv.slice(2);
if (!site || !cli) {
  console.error("usage: node scan_fixtures.js SITE_DIR TAPIREX_CLI [FIXTURES_DIR]");
  process.exit(2);
}

function recordings(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...recordings(full));
    else if (/\.wav$/i.test(entry.name)) found.push(full);
  }
  return found.sort();
}

// The CLI's report and images for one recording, scanned into a fresh folder.
function cliScan(recording) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "tapirex-web-"));
  try {
    let text;
    try {
      text = execFileSync(cli, ["scan", recording, "-o", out, "--json"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    } catch (failure) {
      text = failure.stdout; // 1: not all verified, 2: not read; the report says which
    }
    const report = JSON.parse(text);
    const images = {};
    for (const name of fs.readdirSync(out)) images[name] = fs.readFileSync(path.join(out, name));
    return { report, images };
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

// The report with the paths made comparable: the CLI names its files under a temporary
// folder, the page under the recording's own.
function comparable(report) {
  const copy = JSON.parse(JSON.stringify(report));
  for (const recording of copy.recordings) {
    if (recording.error) recording.error = recording.error.split(recording.path).join("RECORDING");
    recording.path = path.basename(recording.path);
    for (const program of recording.programs) if (program.file) program.file = path.basename(program.file);
  }
  return copy;
}

harness.run(async (test) => {
  const tapirex = await harness.loadModule(site);
  const all = recordings(fixtures);
  test("the fixtures are there", () => assert.ok(all.length >= 20, `only ${all.length} recordings in ${fixtures}`));
  for (const recording of all) {
    const name = path.relative(fixtures, recording);
    test(`${name}: the same report and images as tapirex-cli scan`, () => {
      const expected = cliScan(recording);
      const actual = tapirex.scan(path.basename(recording), fs.readFileSync(recording), "page");
      assert.deepStrictEqual(comparable(actual.report), comparable(expected.report));
      const images = {};
      for (const image of actual.images) images[path.basename(image.file)] = Buffer.from(image.bytes);
      assert.deepStrictEqual(Object.keys(images).sort(), Object.keys(expected.images).sort());
      for (const file of Object.keys(images)) assert.ok(images[file].equals(expected.images[file]), `${file} differs`);
    });
  }

  test("a file that is no audio is refused with the command line's reason", () => {
    const bytes = Buffer.from("this is not a recording\n".repeat(40));
    const out = fs.mkdtempSync(path.join(os.tmpdir(), "tapirex-web-"));
    const file = path.join(out, "notes.flac");
    fs.writeFileSync(file, bytes);
    try {
      const expected = cliScan(file);
      const actual = tapirex.scan("notes.flac", bytes, "notes");
      assert.ok(actual.report.recordings[0].error, "no error reported");
      assert.deepStrictEqual(comparable(actual.report), comparable(expected.report));
      assert.strictEqual(actual.images.length, 0);
    } finally {
      fs.rmSync(out, { recursive: true, force: true });
    }
  });

  test("a recording too long for the memory gives a message, and the module scans on", async () => {
    // 20 times two_programs.wav: 26 million samples, 104 MB as the loader keeps them.
    const once = fs.readFileSync(path.join(fixtures, "two_programs.wav")); // 8-bit, 44-byte header
    const samples = once.subarray(44);
    const bytes = Buffer.alloc(44 + samples.length * 20);
    once.copy(bytes, 0, 0, 44);
    for (let i = 0; i < 20; i++) samples.copy(bytes, 44 + i * samples.length);
    bytes.writeUInt32LE(bytes.length - 8, 4);
    bytes.writeUInt32LE(samples.length * 20, 40);
    const grow = WebAssembly.Memory.prototype.grow;
    // A fresh module (16 MB) whose memory may grow to `limit` MB: too little for the loader,
    // whose reason is the command line's, or for the scan after it.
    for (const [limit, expected] of [[16, /^Cannot load long\.wav: there is not enough memory/],
                                     [130, /^the recording is too long for this browser's memory$/]]) {
      const fresh = await harness.loadModule(site);
      WebAssembly.Memory.prototype.grow = function (pages) {
        if (this.buffer.byteLength + pages * 65536 > limit * 1048576) throw new RangeError("out of memory");
        return grow.call(this, pages);
      };
      let message;
      try {
        const refused = fresh.scan("long.wav", bytes, "long");
        assert.strictEqual(refused.images.length, 0);
        message = refused.report.recordings[0].error;
      } catch (error) {
        message = error.message;
      } finally {
        WebAssembly.Memory.prototype.grow = grow;
      }
      assert.match(message, expected, `growing to ${limit} MB`);
      const again = fresh.scan("again.wav", bytes, "again");
      assert.strictEqual(again.report.recordings[0].programs.filter((p) => p.verified).length, 40);
    }
  });

  test("recordings get the command line's folders: repeats numbered, letter case ignored", () => {
    assert.deepStrictEqual(tapirex.folders(["tape.wav", "Tape.flac", "b/tape.wav", ".wav", "x"]),
                           ["tape", "Tape-2", "tape-3", ".wav", "x"]);
  });

  test("encode, then scan: the images come back byte for byte", () => {
    const image = fs.readFileSync(path.join(fixtures, "hello.mzf"));
    for (const [family, rate, bits, copies] of [["mz700", 44100, 16, 2], ["mz80b", 22050, 8, 1]]) {
      const tape = tapirex.encode([{ name: "hello.mzf", bytes: image }], { family, rate, bits, copies });
      assert.strictEqual(tape.blocks.length, 2);
      const scanned = tapirex.scan("tape.wav", tape.wav, `tape-${family}`);
      assert.strictEqual(scanned.images.length, 1);
      assert.strictEqual(scanned.report.recordings[0].programs[0].header.family, family);
      assert.ok(Buffer.from(scanned.images[0].bytes).equals(image), `${family}: the image differs`);
    }
    assert.throws(() => tapirex.encode([{ name: "short.mzt", bytes: image.subarray(0, 100) }],
                                       { family: "mz700", rate: 44100, bits: 16, copies: 2 }), /short|header/);
  });

  test("info gives what tapirex-cli info --json gives, its views too", () => {
    const images = ["hello.mzf", "zeros.mzf"].map((name) => path.join(fixtures, name));
    const contents = path.join(fixtures, "contents");
    for (const name of fs.readdirSync(contents).filter((n) => /\.(mzf|mzt|m12)$/i.test(n))) images.push(path.join(contents, name));
    assert.ok(images.length > 3, "no images in tests/fixtures/contents");
    for (const [flags, views] of [[[], []], [["--list", "--disassemble", "--text"], ["list", "disassembly", "text"]]]) {
      for (const file of images) {
        const expected = JSON.parse(execFileSync(cli, ["info", "--json", ...flags, file], { encoding: "utf8" }))[0];
        expected.file = path.basename(file);
        assert.deepStrictEqual(tapirex.info(path.basename(file), fs.readFileSync(file), 64, views), expected,
                               `${expected.file} ${flags.join(" ")}`);
      }
    }
    assert.match(tapirex.info("tiny.mzt", new Uint8Array(10)).error, /^tiny.mzt: .*shorter than the 128-byte header/);
  });
});
