// The code-reader and PLC stand-ins as child processes of a test run, and the orders to their
// control ports. Each child is ended when the run's process exits.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { repo, START_BOUND_MS, waitFor } from "./harness.mjs";

const endOnExit = (child) => process.on("exit", () => child.kill());

// The code reader (build/tests/bryl-keyence-standin), writing its reading and control ports into
// `folder`.
export async function startCodeReader(program, folder, timeoutMs = START_BOUND_MS) {
  const portFile = path.join(folder, "port");
  const controlFile = path.join(folder, "control");
  const child = spawn(program, ["--port-file", portFile, "--control-port-file", controlFile], { stdio: "ignore" });
  endOnExit(child);
  await waitFor("the code-reader stand-in", () => fs.existsSync(portFile) && fs.existsSync(controlFile), timeoutMs);
  return { child, port: Number(fs.readFileSync(portFile, "utf8")), control: Number(fs.readFileSync(controlFile, "utf8")) };
}

// The PLC stand-in (Modbus RTU, station 1) on one end of a socat pseudo-terminal pair in
// `folder`; the station opens `line`, the other end. `options`: further stand-in options.
export async function startPlc(folder, options = [], timeoutMs = START_BOUND_MS) {
  const line = path.join(folder, "plc-A");
  const device = path.join(folder, "plc-B");
  const controlFile = path.join(folder, "plc-control");
  const socat = spawn("socat", [`pty,raw,echo=0,link=${line}`, `pty,raw,echo=0,link=${device}`], { stdio: "ignore" });
  endOnExit(socat);
  await waitFor("the pseudo-terminal pair", () => fs.existsSync(line) && fs.existsSync(device), timeoutMs);
  const child = spawn(
    "python3",
    [path.join(repo, "tests", "standins", "plc", "plc_standin.py"), "--device", device, "--protocol", "modbus_rtu", "--station", "1", ...options, "--control-port-file", controlFile],
    { stdio: "ignore" },
  );
  endOnExit(child);
  await waitFor("the PLC stand-in", () => fs.existsSync(controlFile), timeoutMs);
  return { line, socat, child, control: Number(fs.readFileSync(controlFile, "utf8")) };
}

// One order line to a stand-in's control port; resolves with its first answer line.
export function controlOrder(port, line) {
  return new Promise((resolve, reject) => {
    let answer = "";
    const socket = net.connect(port, "127.0.0.1", () => socket.write(`${line}\n`));
    socket.on("data", (d) => {
      answer += d;
      if (!answer.includes("\n")) return;
      socket.end();
      resolve(answer.split("\n")[0]);
    });
    socket.on("error", reject);
  });
}

// Orders to the code reader ("send TEXT", "raw TEXT") on one connection; resolves once the
// reader has acknowledged each.
export function readerOrders(port, lines) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1", () => socket.write(lines.map((l) => l + "\n").join("")));
    let acks = 0;
    socket.on("data", (d) => {
      acks += String(d).split("ok\n").length - 1;
      if (acks >= lines.length) {
        socket.end();
        resolve();
      }
    });
    socket.on("error", reject);
  });
}
