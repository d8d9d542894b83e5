// From a rising edge of the trigger input at the PLC stand-in to `plc-trigger` at the page in
// the real window: the stand-in drives timed pulses (60 ms each level, longer than a poll) on a
// Modbus RTU line with its wire time, the page notes the wall-clock time of each event, and the
// two clocks are the same machine's. Prints the median and the 99th percentile; asserts nothing.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Harness, repo, waitFor } from "../../tests/e2e/harness.mjs";
import { controlOrder, startPlc } from "../../tests/e2e/device_standins.mjs";
import { percentile } from "./figures.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const pulses = Number(process.env.BRYL_BENCH_PULSES ?? 200);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-plc-bench-"));
const plc = await startPlc(work, ["--baud", "19200", "--wire-time"]);
const line = plc.line;
process.env.BRYL_STANDIN_SERIAL_PORTS = line;

const control = (command) => controlOrder(plc.control, command);

const harness = new Harness({ binary: path.join(dir, "bryl") });
try {
  await harness.start();
  fs.mkdirSync(path.join(harness.programFolder, "Configuration"), { recursive: true });
  const pc = process.env.COMPUTERNAME?.trim() || os.hostname();
  const s = await harness.session();
  const name = (await s.invoke("get_plc_config")).ok.pc_name;
  fs.writeFileSync(
    path.join(harness.programFolder, "Configuration", "plc_config.json"),
    JSON.stringify({ [name || pc]: { port_name: line, baud_rate: 19200, data_bits: 8, parity: "none", stop_bits: 1, station_number: 1, message_wait: 0, use_crlf: false, sum_check: true, timeout_ms: 1500, protocol: "modbus_rtu", brand: "fx2n_14mr", use_trigger_check: true, trigger_input: "X7" } }),
  );
  await s.runAsync(`
    window.__plcTimes = [];
    const bridge = window.__BRYL__;
    const handler = bridge.transformCallback(() => window.__plcTimes.push(Date.now()));
    await bridge.invoke("plugin:event|listen", { event: "plc-trigger", target: { kind: "Any" }, handler });
    await bridge.invoke("start_plc_trigger_monitor", {});`);
  await control("set X 7 0");
  await new Promise((r) => setTimeout(r, 300));
  await control(`pulse X 7 ${pulses} 60 60`);
  await waitFor("every pulse", async () => (await control("train?")) === "0", pulses * 200);
  await new Promise((r) => setTimeout(r, 500));
  const times = await s.run("return window.__plcTimes");
  const edges = (await control("edges")).split(" ").map((t) => Number(t) * 1000);
  // Each event belongs to the last edge before it: a late stand-in may play a whole pulse
  // between two reads, and that edge has no event.
  const latency = times.map((t) => t - Math.max(...edges.filter((e) => e <= t)));
  console.log(`plc-trigger latency, rising edge at the stand-in to the page: ${pulses} pulses, ${times.length} events, ${edges.length} edges`);
  console.log(`  median ${percentile(latency, 50).toFixed(1)} ms, 99th percentile ${percentile(latency, 99).toFixed(1)} ms`);
  await s.end();
} finally {
  await harness.stop();
  plc.child.kill();
  plc.socat.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
