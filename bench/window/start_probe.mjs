// Start-up to the page's first render, the shell entry beside the bare window, alternated run by
// run so that both see the same machine; prints each run and the medians. BRYL_BENCH_RUNS runs;
// BRYL_PROBE_BIN names the shell entries to compare, separated by colons (default the build's).
import { spawn } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { median } from "./figures.mjs";
import { killTree } from "./processes.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const entries = (process.env.BRYL_PROBE_BIN ?? path.join(dir, "bryl-shell-entry")).split(":").map((p) => path.resolve(p));
const bare = path.join(dir, "bryl-bare-window");
const runs = Number(process.env.BRYL_BENCH_RUNS ?? 9);

async function start(binary, mark, env) {
  const begin = performance.now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  try {
    await waitFor("render", () => output.includes(mark), 30000, 2);
    return performance.now() - begin;
  } finally {
    killTree(child.pid);
    await sleep(300);
  }
}

const harness = new Harness({ binary: entries[0], x11Input: "" });
await harness.start();
try {
  const s = entries.map(() => []);
  const b = [];
  for (let r = 0; r < runs; r++) {
    for (const [i, entry] of entries.entries()) s[i].push(await start(entry, "first-call", harness.env));
    b.push(await start(bare, "ready", harness.env));
    console.log(`run ${r + 1}: ${s.map((x) => x.at(-1).toFixed(0)).join(" / ")} ms, bare ${b.at(-1).toFixed(0)} ms, load ${os.loadavg()[0].toFixed(1)}`);
  }
  for (const [i, entry] of entries.entries()) {
    const ratios = s[i].map((x, k) => x / b[k]);
    console.log(`${entry}: median ${median(s[i]).toFixed(0)} ms beside bare ${median(b).toFixed(0)} ms: ${(median(s[i]) / median(b)).toFixed(3)} x; median of the runs' ratios ${median(ratios).toFixed(3)} x`);
  }
} finally {
  await harness.stop();
}
