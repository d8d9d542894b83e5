// From a rising edge of the trigger input at the PLC stand-in to `plc-trigger` at the page in
// the real window: the stand-in drives timed pulses (60 ms each level, longer than a poll) on a
// Modbus RTU line with its wire time, the page notes the wall-clock time of each event, and the
// two clocks are the same machine's. Prints the median and the 99th percentile; asserts nothing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { Harness, repo, waitFor } from "../../tests/e2e/harness.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const pulses = Number(process.env.BRYL_BENCH_PULSES ?? 200);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-plc-bench-"));
const line = path.join(work, "A");
const socat = spawn("socat", [`pty,raw,echo=0,link=${line}`, `pty,raw,echo=0,link=${path.join(work, "B")}`], { stdio: "ignore" });
await waitFor("the pseudo-terminal pair", () => fs.existsSync(line) && fs.existsSync(path.join(work, "B")), 5000);
const standin = spawn("python3", [path.join(repo, "tests/standins/plc/plc_standin.py"), "--device", path.join(work, "B"), "--protocol", "modbus_rtu", "--station", "1", "--baud", "19200", "--wire-time", "--control-port-file", path.join(work, "control")], { stdio: "ignore" });
await waitFor("the PLC stand-in", () => fs.existsSync(path.join(work, "control")), 30000);
const controlPort = Number(fs.readFileSync(path.join(work, "control"), "utf8"));
process.env.BRYL_STANDIN_SERIAL_PORTS = line;

const control = (command) =>
  new Promise((resolve, reject) => {
    const socket = net.connect(controlPort, "127.0.0.1", () => socket.write(command + "\n"));
    let text = "";
    socket.on("data", (d) => {
      text += d;
      if (text.includes("\n")) {
        socket.end();
        resolve(text.trim());
      }
    });
    socket.on("error", reject);
  });

const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};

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
  standin.kill();
  socat.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
