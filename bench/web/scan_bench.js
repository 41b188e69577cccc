// The page's scan of ten minutes at 44.1 kHz beside the native command line's on one core,
// in one run. The recording is tapirex_recovery_bench's (`--write-recording`).
//
//   node bench/web/scan_bench.js [RUNS]        after the default and web builds
// Prints each time, the medians and the ratio (target: the page within 2x).
"use strict";

const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const root = path.join(__dirname, "..", "..");
const runs = Number(process.argv[2] || 5);
const site = path.join(root, "build-web", "site");
const cli = path.join(root, "build", "cli", "tapirex-cli");
const { chromium } = require(path.join(root, "tests", "web", "node_modules", "playwright-core"));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn(process.execPath, [path.join(root, "web", "serve.js"), site, "0"], { stdio: ["ignore", "pipe", "inherit"] });
    const timer = setTimeout(() => reject(new Error("the server did not start")), 30000);
    server.stdout.on("data", (chunk) => {
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[0], server });
      }
    });
  });
}

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tapirex-bench-"));
  const recording = path.join(scratch, "ten_minutes.wav");
  execFileSync(path.join(root, "build", "bench", "recovery", "tapirex_recovery_bench"), ["--write-recording", recording]);

  // One core for each side: the page's module has one thread; the CLI is held to one.
  const core = String(Math.min(2, os.cpus().length - 1));
  // Its wall time, and its processor time over every thread (bash's `times`), which a busy
  // machine inflates less.
  const native = [];
  const nativeCpu = [];
  for (let i = 0; i < runs; i++) {
    const out = fs.mkdtempSync(path.join(scratch, "out-"));
    const started = process.hrtime.bigint();
    const script = 'taskset -c "$1" "$2" scan "$3" -o "$4" -q >/dev/null 2>&1; times';
    const times = execFileSync("bash", ["-c", script, "bash", core, cli, recording, out], { encoding: "utf8" });
    native.push(Number(process.hrtime.bigint() - started) / 1e6);
    const [user, system] = times.trim().split("\n")[1].split(/\s+/).map((t) => {
      const [, minutes, seconds] = /(\d+)m([\d.]+)s/.exec(t);
      return (Number(minutes) * 60 + Number(seconds)) * 1000;
    });
    nativeCpu.push(user + system);
  }

  const { url, server } = await serve();
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const profile = fs.mkdtempSync(path.join(scratch, "profile-"));
  const context = await chromium.launchPersistentContext(profile, { executablePath: "/usr/bin/chromium", args, timeout: 60000 });
  const page = context.pages()[0] || (await context.newPage());
  page.setDefaultTimeout(300000);
  await page.goto(url);
  const worker = [];
  const whole = [];
  for (let i = 0; i < runs; i++) {
    const started = Date.now();
    await page.setInputFiles("#files", [recording]);
    const article = page.locator("article.recording").nth(i);
    await article.waitFor();
    whole.push(Date.now() - started);
    worker.push(Number(await article.getAttribute("data-scan-ms")));
  }
  await context.close();
  server.kill();
  fs.rmSync(scratch, { recursive: true, force: true });

  const show = (label, values) => console.log(`${label.padEnd(44)} ${values.map((v) => v.toFixed(0).padStart(6)).join(" ")}  median ${median(values).toFixed(0)} ms`);
  show(`native tapirex-cli scan, one core (taskset ${core})`, native);
  show("native: its processor time, all threads", nativeCpu);
  show("page: the module's load and scan in its worker", worker);
  show("page: from choosing the file to the table", whole);
  const ratio = median(worker) / median(native);
  console.log(`ratio (page's scan / native): ${ratio.toFixed(2)}  (target: at most 2) ${ratio <= 2 ? "met" : "NOT MET"}`);
  console.log(`ratio (page from choosing to table / native): ${(median(whole) / median(native)).toFixed(2)}`);
  console.log(`ratio (page's scan / native processor time): ${(median(worker) / median(nativeCpu)).toFixed(2)}`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
