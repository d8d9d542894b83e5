// The code reader's way to the page in the real window under Xvfb: lines sent by the code-reader
// stand-in (build/tests/bryl-keyence-standin) through the station's listener to `qr-scanned` in
// the page of build/bryl, beside a bare loopback TCP echo measured in the same run.
//   latency: one line at a time, each stamped with the time it was ordered; the page notes when
//   its `qr-scanned` arrives. Both clocks are this machine's wall clock.
//   sustained: 1,000 lines a second for 10 s; every line must arrive once, in order.
// Prints the figures; asserts nothing but the sustained run's count.
import net from "node:net";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { startCodeReader } from "../../tests/e2e/device_standins.mjs";
import { percentile } from "./figures.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const station = path.join(dir, "bryl");
const standinProgram = path.join(dir, "tests", "bryl-keyence-standin");
const samples = Number(process.env.BRYL_BENCH_SAMPLES ?? 1000);
const rate = 1000;
const seconds = 10;

const now = () => performance.timeOrigin + performance.now();

// The floor: a 20-byte line to a loopback echo server and back, one at a time.
async function echoFloor(count) {
  const server = net.createServer((socket) => socket.pipe(socket));
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const socket = net.connect(server.address().port, "127.0.0.1");
  socket.setNoDelay(true);
  await new Promise((r) => socket.on("connect", r));
  const times = [];
  for (let i = 0; i < count; i++) {
    const t0 = now();
    await new Promise((resolve) => {
      socket.once("data", resolve);
      socket.write(`ECHO-${String(i).padStart(14, "0")}\r`);
    });
    times.push(now() - t0);
  }
  socket.destroy();
  server.close();
  return times;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-scan-bench-"));
const reader = await startCodeReader(standinProgram, work);
const readerPort = reader.port;
const control = net.connect(reader.control, "127.0.0.1");
control.setNoDelay(true);
await new Promise((r) => control.on("connect", r));
control.on("data", () => {});

const harness = new Harness({ binary: station, x11Input: "" });
await harness.start();
let session = null;
try {
  session = await harness.session();
  await session.run("window.__scans = []");
  await session.runAsync(`
    const bridge = window.__BRYL__;
    const handler = bridge.transformCallback((e) => window.__scans.push([e.payload, performance.timeOrigin + performance.now()]));
    await bridge.invoke("plugin:event|listen", { event: "qr-scanned", target: { kind: "Any" }, handler });
    return true;`);
  const started = await session.invoke("start_keyence_scanner_listener", { ip: "127.0.0.1", port: readerPort });
  if (started.err) throw new Error(started.err);
  await waitFor("the listener's connection", async () => (await session.invoke("is_keyence_connected")).ok === true, 10000);

  // Latency: one line, then wait for it at the page before the next.
  const latencies = [];
  for (let i = 0; i < samples; i++) {
    const before = await session.run("return window.__scans.length");
    const sent = now();
    control.write(`send L${i}-${sent.toFixed(3)}\n`);
    await waitFor("the line at the page", async () => (await session.run("return window.__scans.length")) > before, 5000, 0);
    const [payload, at] = await session.run("return window.__scans.at(-1)");
    const stamp = Number(payload.replace(/\r|\n/g, "").split("-")[1]);
    latencies.push(at - stamp);
  }
  const echo = await echoFloor(samples);

  // Sustained: ten orders every 10 ms for 10 s.
  await session.run("window.__scans = []");
  const total = rate * seconds;
  const begin = now();
  for (let i = 0; i < total; i += 10) {
    const due = begin + (i / rate) * 1000;
    while (now() < due) await sleep(Math.max(0, Math.min(2, due - now())));
    let batch = "";
    for (let k = i; k < i + 10; k++) batch += `send S${k}\n`;
    control.write(batch);
  }
  const sendEnd = now();
  await waitFor("the sustained lines", async () => (await session.run("return window.__scans.length")) >= total, 30000, 100).catch(() => {});
  await sleep(500);
  const got = await session.run("return window.__scans.map((s) => s[0].replace(/\\r|\\n/g, ''))");
  const seen = new Map();
  let outOfOrder = 0;
  let last = -1;
  for (const line of got) {
    const n = Number(line.slice(1));
    seen.set(n, (seen.get(n) ?? 0) + 1);
    if (n < last) outOfOrder++;
    last = n;
  }
  let lost = 0;
  let doubled = 0;
  for (let k = 0; k < total; k++) {
    const c = seen.get(k) ?? 0;
    if (c === 0) lost++;
    if (c > 1) doubled += c - 1;
  }
  const fmt = (x) => x.toFixed(3);
  console.log(`scan benchmark, ${samples} lines one at a time; ${os.cpus().length} CPUs, load ${os.loadavg()[0].toFixed(1)}`);
  console.log(`                                   median (ms)   99th percentile (ms)`);
  console.log(`stand-in to qr-scanned at the page ${fmt(percentile(latencies, 50)).padEnd(13)} ${fmt(percentile(latencies, 99))}`);
  console.log(`bare loopback TCP echo (round trip) ${fmt(percentile(echo, 50)).padEnd(12)} ${fmt(percentile(echo, 99))}`);
  console.log(`sustained: ${total} lines at ${rate}/s ordered in ${((sendEnd - begin) / 1000).toFixed(2)} s; arrived ${got.length}, lost ${lost}, doubled ${doubled}, out of order ${outOfOrder}`);
  if (lost || doubled || outOfOrder) process.exitCode = 1;
} finally {
  if (session) await session.end().catch(() => {});
  control.destroy();
  reader.child.kill();
  await harness.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
