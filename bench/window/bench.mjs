// Window benchmarks in the real window under Xvfb, each beside the same figure for a bare
// WebKitGTK window with a static page (bryl-bare-window), measured in the same run:
//   command round trip (1,000 sequential calls: mean from the page, median and p99 from the
//   gaps between calls on the C++ side), start-up to first render, resident memory (PSS summed
//   over the program and its web and network processes) at rest, stripped size.
// Memory at rest is taken on the station's home screen, and on the shell entry's beside it.
// BRYL_BENCH_DIR names the build folder (default build/); BRYL_BIN the program whose size is
// reported (default build/bryl). Prints the figures; asserts nothing.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { median, percentile } from "./figures.mjs";
import { descendants, killTree } from "./processes.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const shellEntry = path.join(dir, "bryl-shell-entry");
const bare = path.join(dir, "bryl-bare-window");
const program = path.resolve(process.env.BRYL_BIN ?? path.join(dir, "bryl"));
const station = path.join(dir, "bryl");
const runs = Number(process.env.BRYL_BENCH_RUNS ?? 5);
const calls = 1000;

function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

function strippedBytes(file) {
  const out = path.join(os.tmpdir(), `bryl-strip-${process.pid}`);
  execFileSync("strip", ["-o", out, file]);
  const size = fs.statSync(out).size;
  fs.rmSync(out);
  return size;
}

// Start-up until `ready(output, pid)` holds, then PSS after five quiet seconds.
async function startAndRest(binary, ready, env) {
  const begin = performance.now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  try {
    await waitFor(`${path.basename(binary)} to render`, () => ready(output, child.pid), 30000, 2);
    const startup = performance.now() - begin;
    await sleep(5000);
    const processes = descendants(child.pid);
    return { startup, pss: pssKiB(processes), processes: processes.length };
  } finally {
    killTree(child.pid);
    await sleep(300);
  }
}

const printed = (mark) => (output) => output.includes(mark);
// The station prints no mark: its page is loaded once its network process is up.
const networkProcessUp = (_, pid) => descendants(pid).length >= 3;

async function roundTrips(harness, binary, kind) {
  const save = harness.binary;
  harness.binary = binary;
  const session = kind === "bare" ? await bareSession(harness) : await harness.session();
  harness.binary = save;
  try {
    const loop =
      kind === "bare"
        ? `const t0 = performance.now(); for (let i = 0; i < ${calls}; i++) await window.call("ping");
           const total = performance.now() - t0; return { total, gaps: await window.call("gaps") };`
        : `const b = window.__BRYL__; await b.invoke("call_gaps_us");
           const t0 = performance.now(); for (let i = 0; i < ${calls}; i++) await b.invoke("get_app_version");
           const total = performance.now() - t0; return { total, gaps: await b.invoke("call_gaps_us") };`;
    const results = [];
    for (let r = 0; r < runs; r++) results.push(await session.runAsync(loop));
    const gaps = results.flatMap((r) => r.gaps);
    return {
      mean: median(results.map((r) => (r.total * 1000) / calls)),
      median: median(gaps),
      p99: percentile(gaps, 99),
    };
  } finally {
    await session.end();
  }
}

async function bareSession(harness) {
  const { WebDriver } = harness.selenium();
  const { Executor, HttpClient } = harness.seleniumHttp();
  const driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${harness.port}`)), {
    "webkitgtk:browserOptions": { binary: harness.binary, args: ["--automation"] },
  });
  await driver.manage().setTimeouts({ script: 60000 });
  await waitFor("the bare page", () => driver.executeScript("return typeof window.call === 'function'"));
  return {
    runAsync: (body) =>
      driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done({ thrown: String(e) }));`),
    end: () => driver.quit().catch(() => {}),
  };
}

const fmt = (n, digits = 1) => n.toFixed(digits);

const harness = new Harness({ binary: shellEntry, x11Input: "" });
await harness.start();
try {
  const shellTrips = await roundTrips(harness, shellEntry, "shell");
  const bareTrips = await roundTrips(harness, bare, "bare");

  const shellRuns = [];
  const bareRuns = [];
  const stationRuns = [];
  for (let r = 0; r < runs; r++) {
    shellRuns.push(await startAndRest(shellEntry, printed("first-call"), harness.env));
    bareRuns.push(await startAndRest(bare, printed("ready"), harness.env));
    if (fs.existsSync(station)) stationRuns.push(await startAndRest(station, networkProcessUp, harness.env));
  }
  const summary = (rs) => ({ startup: median(rs.map((r) => r.startup)), pss: median(rs.map((r) => r.pss)), processes: rs[0].processes });
  const s = summary(shellRuns);
  const b = summary(bareRuns);

  console.log(`window benchmarks, ${runs} runs each, medians; WebKitGTK ${execFileSync("pkg-config", ["--modversion", "webkit2gtk-4.1"], { encoding: "utf8" }).trim()}, ${os.cpus().length} CPUs`);
  console.log(`                                   program      bare WebKitGTK window`);
  console.log(`invoke round trip, mean (us)       ${fmt(shellTrips.mean).padEnd(12)} ${fmt(bareTrips.mean)}`);
  console.log(`invoke round trip, median (us)     ${fmt(shellTrips.median).padEnd(12)} ${fmt(bareTrips.median)}`);
  console.log(`invoke round trip, p99 (us)        ${fmt(shellTrips.p99).padEnd(12)} ${fmt(bareTrips.p99)}`);
  console.log(`start-up to first render (ms)      ${fmt(s.startup).padEnd(12)} ${fmt(b.startup)}`);
  if (stationRuns.length > 0) {
    const rest = median(stationRuns.map((r) => r.pss));
    console.log(`PSS at rest, station home screen, ${stationRuns[0].processes} processes (MiB) ${fmt(rest / 1024).padEnd(8)} ${fmt(b.pss / 1024)}`);
  }
  console.log(`PSS at rest, shell entry (MiB)      ${fmt(s.pss / 1024).padEnd(12)} ${fmt(b.pss / 1024)}`);
  const sizes = [[program, "program"], [shellEntry, "shell entry"], [bare, "bare window"]].filter(([f]) => fs.existsSync(f));
  for (const [file, name] of sizes) console.log(`stripped size of ${name} (MiB)`.padEnd(35) + fmt(strippedBytes(file) / 1048576, 2) + `  ${file}`);
} finally {
  await harness.stop();
}
