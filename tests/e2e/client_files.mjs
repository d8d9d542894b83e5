// The database client files of many driver runs and program starts, with no session runtime
// folder and TMPDIR an empty folder: afterwards TMPDIR holds the one per-user folder with at most
// the file of the last program (and its lock). Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, waitFor } from "./harness.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));
const invoke = path.resolve(process.env.BRYL_INVOKE ?? path.join(path.dirname(binary), "bryl-invoke"));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-client-files-"));
process.on("exit", () => fs.rmSync(tmp, { recursive: true, force: true }));

const DRIVER_RUNS = 50;
const AT_ONCE = 5;

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

// Everything under the folder, as paths relative to it.
function tree(folder) {
  return fs.readdirSync(folder, { recursive: true }).map(String).sort();
}

// The program's processes: the binary itself, not its web processes.
function programPids() {
  const wanted = fs.realpathSync(binary);
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === wanted) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

// One driver run, a single command or a session; either ends without tearing down, as the
// program does.
function driverRun(harness, n) {
  const args = n % 2 === 0 ? ["get_app_version"] : ["--stdin"];
  return new Promise((resolve, reject) => {
    const child = spawn(invoke, args, {
      env: { ...harness.env, APPIMAGE: path.join(harness.programFolder, "bryl") },
      stdio: ["pipe", "pipe", "pipe"],
    });
    let out = "";
    let said = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (said += d));
    child.on("error", reject);
    child.on("close", (code) => {
      if (code === 0 && out.includes('"ok":"0.3.3"')) resolve();
      else reject(new Error(`driver run ${n} (${args}) ended with ${code}: ${out} ${said}`));
    });
    child.stdin.end(n % 2 === 0 ? "" : "get_app_version\n");
  });
}

// kill_app never answers; the process ends under the driver.
async function killApp(s) {
  const before = programPids();
  await s.run("setTimeout(() => window.__BRYL__.invoke('kill_app', {}), 50)");
  await waitFor("the program to end", () => before.every((pid) => !programPids().includes(pid)), 30000);
  await s.end();
}

test("driver runs and program starts leave one folder and no growing file", async (s, harness) => {
  assert.equal(harness.env.XDG_RUNTIME_DIR, undefined);
  await killApp(s);
  for (let n = 0; n < DRIVER_RUNS; n += AT_ONCE) {
    await Promise.all(Array.from({ length: AT_ONCE }, (_, k) => driverRun(harness, n + k)));
  }
  for (let start = 0; start < 2; start++) await killApp(await harness.session());

  const user = `bryl-sql-${process.getuid()}`;
  const left = tree(tmp);
  const shown = `${left.length} entries: ${left.slice(0, 8).join(", ")}`;
  assert.ok(left.length <= 3 && left[0] === user, `TMPDIR holds ${shown}`);
  const files = left.slice(1).map((name) => path.basename(name));
  assert.ok(files.length <= 2, `the folder holds: ${files.join(", ")}`);
  const pids = new Set(files.map((name) => name.match(/^freetds-(\d+)\.conf(\.lock)?$/)?.[1]));
  assert.ok(pids.size <= 1 && !pids.has(undefined), `the folder holds: ${files.join(", ")}`);
  return "session ended";
});

await runSuite(tests, { binary, env: { XDG_RUNTIME_DIR: undefined, TMPDIR: tmp } });
