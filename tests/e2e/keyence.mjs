// Window tests of the Keyence Scanner settings column against the code-reader stand-in
// (build/tests/bryl-keyence-standin): a start without an endpoint, saving it (the listener
// restarts and the chip turns online), the read test on the typed endpoint with its history of
// 20, and the wedge field with the heartbeat and line-end filter. Drives BRYL_BIN (default
// build/bryl) through WebKitWebDriver under Xvfb. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";
import { bodyText, chipText, clickButton, dismissAlerts, openSettings, setInput, setLabelled } from "./page_actions.mjs";
import { readerOrders, startCodeReader } from "./device_standins.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));
const standinProgram = path.resolve(process.env.BRYL_KEYENCE_STANDIN ?? path.join(repo, "build", "tests", "bryl-keyence-standin"));

// The stand-in, with its control port for "send TEXT" orders.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-keyence-e2e-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const { port: readerPort, control: controlPort } = await startCodeReader(standinProgram, work);

// Sends each order and waits for its acknowledgement.
const order = (...lines) => readerOrders(controlPort, lines);

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const column = "[data-testid=keyence-settings]";
const columnText = (s) => s.run(`return document.querySelector('${column}')?.innerText ?? ''`);
const waitColumn = (s, what, needle, timeoutMs = 10000) => waitFor(what, async () => (await columnText(s)).includes(needle), timeoutMs);
const history = (s) => s.run("return [...document.querySelectorAll('[data-testid=keyence-history] .font-mono')].map((e) => e.textContent)");

let pc = "";

test("the column opens on a PC without an endpoint", async (s) => {
  pc = (await s.invoke("get_keyence_config")).ok.pc_name;
  await openSettings(s);
  await waitColumn(s, "the amber box", `Keyence scanner is not configured for this PC (${pc}). Please set IP and Port below.`);
  assert.equal(await s.run(`return document.querySelector('${column} input[aria-label=Port]').value`), "9004");
  assert.equal(await chipText(s, "keyence"), null);
});

test("Save for this PC stores the endpoint and restarts the listener", async (s, harness) => {
  await setLabelled(s, column, "IP Address", "127.0.0.1");
  await setInput(s, `${column} input[aria-label=Port]`, readerPort);
  await clickButton(s, "Save for this PC", column);
  await waitFor("the success alert", async () => (await bodyText(s)).includes(`Keyence scanner settings saved for ${pc}.`));
  await dismissAlerts(s);
  await waitColumn(s, "the configured line", `Configured for this PC (${pc}).`);
  await waitFor("the Keyence chip", async () => (await chipText(s, "keyence")) === "Keyence Online", 15000);
  const stored = JSON.parse(fs.readFileSync(path.join(harness.programFolder, "Configuration", "keyence_ip.json"), "utf8"));
  assert.deepEqual(stored, { [pc]: { ip: "127.0.0.1", port: readerPort } });
  const log = fs.readFileSync(path.join(harness.programFolder, "log_error.txt"), "utf8");
  assert.ok(log.includes(`Keyence listener: starting on 127.0.0.1:${readerPort}`));
});

test("the read test lists what the reader sends, newest first, at most 20, without heartbeats", async (s) => {
  await clickButton(s, "Start read test", column);
  await waitColumn(s, "the listening line", "Listening for Keyence read…");
  await sleep(500);
  await order("send HEARTBEAT", "raw heartbeat\\r\\n", "raw \\r\\n", "raw AB\\nC\\r");
  await waitFor("the first reading", async () => (await history(s)).length > 0);
  assert.deepEqual(await history(s), ["ABC"]);
  assert.ok((await columnText(s)).includes("Got barcode."));
  const codes = Array.from({ length: 25 }, (_, i) => `send SN-${String(i + 1).padStart(2, "0")}`);
  await order(...codes);
  await waitFor("25 more readings", async () => (await history(s))[0] === "SN-25");
  const shown = await history(s);
  assert.equal(shown.length, 20);
  assert.equal(shown[19], "SN-06");
  await clickButton(s, "Stop read test", column);
  await waitColumn(s, "the stopped line", "Read test stopped.");
  await order("send AFTER-STOP");
  await sleep(500);
  assert.equal((await history(s))[0], "SN-25", "nothing is listed once stopped");
});

test("the wedge field records on Enter, cleaned, with no test running", async (s) => {
  await clickButton(s, "Clear", column);
  await setInput(s, "[data-testid=keyence-wedge]", "  W-0001 ");
  await s.run("document.querySelector('[data-testid=keyence-wedge]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");
  await waitFor("the wedge reading", async () => (await history(s))[0] === "W-0001");
  assert.ok((await columnText(s)).includes("Got barcode."));
});

// The window tests run the Linux edition, whose network section is always there.
test("the Linux network section shows this PC's adapters and netplan file", async (s) => {
  assert.equal((await s.invoke("get_platform_info")).ok?.os, "linux", "the window tests run on Linux");
  const status = (await s.invoke("get_keyence_network_status")).ok;
  assert.equal(status?.supported, true, "the Linux edition supports the network setup");
  assert.equal(status.netplan_file, "/etc/netplan/99-keyence-usb.yaml");
  await waitColumn(s, "the network section", "Linux network (USB LAN to Keyence)");
  assert.ok((await columnText(s)).includes("writes /etc/netplan/99-keyence-usb.yaml and runs netplan apply"));
  // The suggestion follows the IP field: 127.0.0.1 gives 127.0.0.2/24.
  assert.equal(await s.run("return document.querySelector('[data-testid=keyence-net-address]').value"), "127.0.0.2/24");
});

await runSuite(tests, { binary });
