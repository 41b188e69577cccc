// Drives the page in headless Chromium: a fixture chosen through the file input gives the
// command line's images, one by one and in the zip; a file that is no audio gives a message
// and the page goes on working; the one-file page works from file:// with the network cut;
// the hosted page reloads with its server stopped.
//
//   node tests/web/page_test.js SITE_DIR[:THREADS_SITE_DIR] TAPIREX_CLI [FIXTURES_DIR]
// With the threaded build's site beside the page's, the hosted page runs the threaded
// module. Chromium is found on PATH (or in $CHROMIUM).
"use strict";

const assert = require("node:assert");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const harness = require("./harness");
const { chromium } = require("playwright-core");

const [sites, cli, fixtures = path.join(__dirname, "..", "fixtures")] = process.argv.slice(2);
const [site, threadsSite] = sites.split(path.delimiter);
const kWaitMs = 60000; // no step of these tests waits longer

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(path.delimiter))
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

async function launch(userDataDir) {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launchPersistentContext(userDataDir, { executablePath: findChromium(), args, acceptDownloads: true,
    timeout: kWaitMs });
}

// The site served by web/serve.js on a free port; resolves to {url, stop}.
function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn(process.execPath, [path.join(__dirname, "..", "..", "web", "serve.js"), site,
      ...(threadsSite ? [threadsSite] : []), "0"],
      { stdio: ["ignore", "pipe", "inherit"] });
    const timer = setTimeout(() => reject(new Error("the server did not start")), kWaitMs);
    server.stdout.on("data", (chunk) => {
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (!match) return;
      clearTimeout(timer);
      resolve({
        url: match[0],
        stop: () => new Promise((done) => {
          if (server.exitCode !== null || server.signalCode !== null) return done();
          server.once("exit", done);
          server.kill();
        }),
      });
    });
    server.once("error", reject);
  });
}

function cliImages(recording) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "tapirex-page-"));
  try {
    try {
      execFileSync(cli, ["scan", recording, "-o", out, "-q"], { stdio: "ignore" });
    } catch (notAllVerified) {
      // exit 1: a damaged program, still written
    }
    const images = {};
    for (const name of fs.readdirSync(out)) images[name] = fs.readFileSync(path.join(out, name));
    return images;
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

// The zip's entries as a zip reader other than ours sees them.
function unzip(file) {
  const script = "import base64, json, sys, zipfile\n" +
    "z = zipfile.ZipFile(sys.argv[1])\n" +
    "bad = z.testzip()\n" +
    "assert bad is None, bad\n" +
    "print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))\n";
  const entries = JSON.parse(execFileSync("python3", ["-c", script, file], { encoding: "utf8" }));
  return Object.fromEntries(Object.entries(entries).map(([name, data]) => [name, Buffer.from(data, "base64")]));
}

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: kWaitMs }), click()]);
  const file = await download.path();
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(file) };
}

async function scanThrough(page, files) {
  const before = await page.locator("article.recording").count();
  await page.setInputFiles("#files", files);
  await page.locator("article.recording").nth(before + files.length - 1).waitFor({ timeout: kWaitMs });
}

async function imagesOnPage(page, recording) {
  const images = {};
  const buttons = page.locator("article.recording").nth(recording).locator("td.file button[aria-label^='Download']");
  for (let i = 0; i < (await buttons.count()); i++) {
    const { name, bytes } = await downloaded(page, () => buttons.nth(i).click());
    images[name] = bytes;
  }
  return images;
}

function assertSameImages(actual, expected) {
  assert.deepStrictEqual(Object.keys(actual).sort(), Object.keys(expected).sort());
  for (const name of Object.keys(expected)) assert.ok(actual[name].equals(expected[name]), `${name} differs`);
}

harness.run(async (test) => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tapirex-chromium-"));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tapirex-page-files-"));
  const server = await serve();
  const context = await launch(profile);
  const page = context.pages()[0] || (await context.newPage());
  page.setDefaultTimeout(kWaitMs);
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const damaged = path.join(fixtures, "hello_very_noisy.wav");
  const twoPrograms = path.join(fixtures, "two_programs.wav");

  test("the page says the recording stays on this computer", async () => {
    await page.goto(server.url);
    assert.match(await page.textContent("header"), /never leaves this computer/);
  });

  if (threadsSite) {
    test("the threaded module is loaded", async () => {
      await page.waitForFunction(() => document.getElementById("engine").textContent !== "");
      assert.match(await page.textContent("#engine"), /every core/);
    });
  }

  test("a chosen recording gives the command line's images, each and in the zip", async () => {
    await scanThrough(page, [twoPrograms, path.join(fixtures, "thirdparty", "sd_bas_mz2000.wav")]);
    const first = cliImages(twoPrograms);
    assertSameImages(await imagesOnPage(page, 0), first);
    const second = cliImages(path.join(fixtures, "thirdparty", "sd_bas_mz2000.wav"));
    assertSameImages(await imagesOnPage(page, 1), second);
    const zip = await downloaded(page, () => page.click("#download-all"));
    const zipFile = path.join(scratch, zip.name);
    fs.writeFileSync(zipFile, zip.bytes);
    const expected = {};
    for (const [name, bytes] of Object.entries(first)) expected[`two_programs/${name}`] = bytes;
    for (const [name, bytes] of Object.entries(second)) expected[`sd_bas_mz2000/${name}`] = bytes;
    assertSameImages(unzip(zipFile), expected);
  });

  test("the table shows the command line's statuses and the overview every block", async () => {
    const rows = page.locator("article.recording").first().locator("tbody tr");
    assert.strictEqual(await rows.count(), 2);
    // The text report's "header: ..." and "body: ..." lines, program by program.
    const report = execFileSync(cli, ["scan", "--list", twoPrograms], { encoding: "utf8" });
    const lines = [...report.matchAll(/^ {3}(header|body): +(.*)$/gm)].map((m) => m[2]);
    assert.strictEqual(lines.length, 4);
    for (let row = 0; row < 2; row++) {
      const cells = rows.nth(row).locator("td.status .line");
      assert.deepStrictEqual(await cells.allTextContents(), lines.slice(2 * row, 2 * row + 2));
    }
    // Two programs of two blocks, each a leader, a mark, a first and a second copy.
    const parts = page.locator("article.recording").first().locator(".overview .part");
    assert.strictEqual(await parts.count(), 16);
    // From the keyboard: Enter on a row picks its program, and the overview dims the others.
    await rows.nth(1).focus();
    await page.keyboard.press("Enter");
    assert.match(await rows.nth(1).getAttribute("class"), /current/);
    assert.strictEqual(await page.locator("article.recording").first().locator(".overview .part.dim").count(), 8);
    await page.keyboard.press("Enter");
    assert.strictEqual(await page.locator("article.recording").first().locator(".overview .part.dim").count(), 0);
    // A click on a block picks its program too.
    await parts.first().click();
    assert.match(await rows.nth(0).getAttribute("class"), /current/);
    await rows.nth(0).click();
  });

  test("a file that is no audio gives a message, and the page scans the next one", async () => {
    const notes = path.join(scratch, "notes.aiff");
    fs.writeFileSync(notes, "this is not a recording\n".repeat(50));
    await scanThrough(page, [notes]);
    assert.match(await page.locator("article.recording").last().textContent(), /notes\.aiff.*not audio/);
    await scanThrough(page, [damaged]);
    assert.match(await page.locator("article.recording").last().textContent(), /HELLO/);
  });

  test("a FLAC recording goes through the browser's decoder and gives the same images", async () => {
    const flac = path.join(scratch, "two_programs.flac");
    execFileSync("sox", [twoPrograms, flac]);
    await scanThrough(page, [flac]);
    const shown = page.locator("article.recording").last();
    assert.match(await shown.textContent(), /Decoded by the browser/);
    assertSameImages(await imagesOnPage(page, (await page.locator("article.recording").count()) - 1), cliImages(flac));
  });

  test("the scan can be cancelled and the page goes on", async () => {
    const long = path.join(scratch, "long.wav");
    fs.writeFileSync(long, longRecording(fs.readFileSync(twoPrograms), 40));
    const before = await page.locator("article.recording").count();
    await page.setInputFiles("#files", [long]);
    await page.locator("#busy").waitFor({ state: "visible" });
    await page.click("#cancel");
    await page.locator("#busy").waitFor({ state: "hidden" });
    assert.match(await page.textContent("#messages"), /cancelled/);
    await scanThrough(page, [twoPrograms]);
    const names = await page.locator("article.recording h3").allTextContents();
    assert.deepStrictEqual(names.slice(before), ["two_programs.wav"]);
  });

  // The lines of `view` of an image as `tapirex-cli info --json` gives them.
  const cliViewLines = (file, flag) =>
    JSON.parse(execFileSync(cli, ["info", "--json", flag, file], { encoding: "utf8" }))[0].views[0].lines.map((l) => l.text);
  const shownLines = async (locator) => (await locator.locator("pre.view").textContent()).replace(/\n$/, "").split("\n");

  test("an image's info and contents are shown when it is dropped", async () => {
    const basic = fs.readdirSync(path.join(fixtures, "contents")).find((n) => /^advent.*\.mzf$/.test(n));
    const file = path.join(fixtures, "contents", basic);
    await page.setInputFiles("#files", [path.join(fixtures, "hello.mzf"), file]);
    await page.locator("article.image").nth(1).waitFor();
    const hello = page.locator("article.image", { hasText: "hello.mzf" });
    assert.match(await hello.textContent(), /"HELLO".*300 bytes/);
    const listing = page.locator("article.image", { hasText: basic });
    await listing.locator("pre.view span").first().waitFor();
    assert.deepStrictEqual(await shownLines(listing), cliViewLines(file, "--list"));
    await listing.locator("select").selectOption("disassembly");
    await page.waitForFunction((name) => [...document.querySelectorAll("article.image")]
      .find((a) => a.textContent.includes(name)).querySelector("p.note").textContent.startsWith("disassembly"), basic);
    assert.deepStrictEqual(await shownLines(listing), cliViewLines(file, "--disassemble"));
  });

  test("a scanned program's contents are shown", async () => {
    const first = page.locator("article.recording").first();
    await first.locator("button[aria-label^='Contents of']").first().click();
    const panel = first.locator(".program-contents");
    await panel.locator("pre.view span").first().waitFor();
    const image = path.join(scratch, "space.mzt");
    fs.writeFileSync(image, cliImages(twoPrograms)["SPACE GAME.mzt"]);
    assert.deepStrictEqual(await shownLines(panel), cliViewLines(image, "--list"));
  });

  test("the encode form writes a recording that scans back to the image", async () => {
    await page.setInputFiles("#encode-images", [path.join(fixtures, "hello.mzf")]);
    await page.selectOption("#family", "mz80b");
    await page.selectOption("#bits", "8");
    await page.click("#encode-button");
    const wav = await downloaded(page, () => page.locator("#encode-result button").click());
    const file = path.join(scratch, wav.name);
    fs.writeFileSync(file, wav.bytes);
    assertSameImages(cliImages(file), { "HELLO.mzt": fs.readFileSync(path.join(fixtures, "hello.mzf")) });
  });

  test("a module that aborts gives a message, and a fresh one scans the next recording", async () => {
    // A page of its own, without the service worker, whose worker aborts in its first scan.
    const browser = await chromium.launch({ executablePath: findChromium(), args: ["--headless", "--disable-gpu",
      "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
      "--disable-sync"], timeout: kWaitMs });
    try {
      const other = await (await browser.newContext({ serviceWorkers: "block" })).newPage();
      other.setDefaultTimeout(kWaitMs);
      let workers = 0;
      await other.route("**/worker.js", async (route) => {
        const response = await route.fetch();
        let body = await response.text();
        if (workers++ === 0)
          body = body.replace("const started = performance.now();",
            "throw new WebAssembly.RuntimeError(\"Aborted(unreachable)\");");
        await route.fulfill({ response, body });
      });
      await other.goto(server.url);
      await other.setInputFiles("#files", [twoPrograms]);
      await other.locator("#messages .error").waitFor();
      assert.match(await other.textContent("#messages"), /two_programs\.wav: the module stopped/);
      await scanThrough(other, [twoPrograms]);
      assertSameImages(await imagesOnPage(other, 0), cliImages(twoPrograms));
    } finally {
      await browser.close();
    }
  });

  test("a recording dropped on the page is scanned", async () => {
    const bytes = fs.readFileSync(path.join(fixtures, "hello_u8_22k.wav")).toString("base64");
    const before = await page.locator("article.recording").count();
    await page.evaluate((data) => {
      const file = new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], "dropped.wav");
      const transfer = new DataTransfer();
      transfer.items.add(file);
      document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
    }, bytes);
    await page.locator("article.recording").nth(before).waitFor();
    assert.match(await page.locator("article.recording").nth(before).textContent(), /dropped\.wav.*HELLO/);
  });

  test("the hosted page reloads and scans with its server stopped", async () => {
    await page.evaluate((ms) => Promise.race([navigator.serviceWorker.ready,
      new Promise((_, reject) => setTimeout(() => reject(new Error("no service worker")), ms))]), kWaitMs / 2);
    await page.reload(); // now under the service worker's control, which fetched every file
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await server.stop();
    await page.reload();
    await scanThrough(page, [damaged]);
    assertSameImages(await imagesOnPage(page, 0), cliImages(damaged));
  });

  test("the one-file page works from file:// with the network cut", async () => {
    const offline = await context.newPage();
    await context.setOffline(true);
    const asked = [];
    await offline.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith("file:") || url.startsWith("data:") || url.startsWith("blob:")) return route.continue();
      asked.push(url);
      return route.abort();
    });
    await offline.goto("file://" + path.resolve(site, "tapirex.html"));
    await scanThrough(offline, [twoPrograms]);
    assertSameImages(await imagesOnPage(offline, 0), cliImages(twoPrograms));
    assert.deepStrictEqual(asked, []);
    await offline.close();
  });

  test("no script error on the page", () => assert.deepStrictEqual(pageErrors, []));

  process.on("exit", () => {
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(scratch, { recursive: true, force: true });
  });
  harness.after(async () => {
    await context.close();
    await server.stop();
  });
});

// `wav` (a canonical WAV file) with its samples repeated `times` over: long enough to be
// still scanning when Cancel is pressed.
function longRecording(wav, times) {
  const samples = wav.subarray(44);
  const out = Buffer.alloc(44 + samples.length * times);
  wav.copy(out, 0, 0, 44);
  for (let i = 0; i < times; i++) samples.copy(out, 44 + i * samples.length);
  out.writeUInt32LE(out.length - 8, 4);
  out.writeUInt32LE(samples.length * times, 40);
  return out;
}
