// Start-up to the page's first render, the shell entry beside the bare window, alternated run by
// run so that both see the same machine; prints each run and the medians. BRYL_BENCH_RUNS runs.
import { spawn } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import fs from "node:fs";
import { median } from "./figures.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const shellEntry = path.resolve(process.env.BRYL_PROBE_BIN ?? path.join(dir, "bryl-shell-entry"));
const bare = path.join(dir, "bryl-bare-window");
const runs = Number(process.env.BRYL_BENCH_RUNS ?? 9);

function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

async function start(binary, mark, env) {
  const begin = performance.now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  try {
    await waitFor("render", () => output.includes(mark), 30000, 2);
    return performance.now() - begin;
  } finally {
    for (const pid of descendants(child.pid).reverse()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    await sleep(300);
  }
}

const harness = new Harness({ binary: shellEntry, x11Input: "" });
await harness.start();
try {
  const s = [], b = [];
  for (let r = 0; r < runs; r++) {
    s.push(await start(shellEntry, "first-call", harness.env));
    b.push(await start(bare, "ready", harness.env));
    console.log(`run ${r + 1}: shell ${s.at(-1).toFixed(0)} ms, bare ${b.at(-1).toFixed(0)} ms, load ${os.loadavg()[0].toFixed(1)}`);
  }
  console.log(`median: shell ${median(s).toFixed(0)} ms, bare ${median(b).toFixed(0)} ms, ratio ${(median(s) / median(b)).toFixed(3)}; ratio of run medians ${median(s.map((x, i) => x / b[i])).toFixed(3)}`);
} finally {
  await harness.stop();
}
