// Window tests of the PLC settings column against the PLC stand-in on a socat pseudo-terminal
// pair (8N1 Modbus RTU, station 1, as the pair carries no parity): presets of brand and
// protocol, the XINJE correction on load, a saved port that is gone, Save, Test Connection,
// Read I/O Once, the I/O monitor stopping at its first failed read, Force ON / OFF, the
// interlocks, and the trigger sum test with its log. Drives BRYL_BIN (default build/bryl)
// through WebKitWebDriver under Xvfb. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";
import { chipText, closeSettings, dismissAlerts, openSettings, setInput, waitText } from "./page_actions.mjs";
import { controlOrder, readerOrders, startCodeReader, startPlc } from "./device_standins.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-plc-e2e-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const { line, control: controlPort } = await startPlc(work);
// The program lists the stand-in's line beside the system's ports.
process.env.BRYL_STANDIN_SERIAL_PORTS = line;

const control = (command) => controlOrder(controlPort, command);

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const column = "[data-testid=plc-settings]";
const columnText = (s) => s.run(`return document.querySelector('${column}')?.innerText ?? ''`);
const waitColumn = (s, what, needle, timeoutMs = 10000) => waitFor(what, async () => (await columnText(s)).includes(needle), timeoutMs);
const click = (s, testId) => s.run(`const b = document.querySelector('[data-testid=${testId}]'); if (!b) throw new Error('no ${testId}'); b.click();`);
const disabled = (s, testId) => s.run(`return document.querySelector('[data-testid=${testId}]').disabled`);
const dropdownValue = (s, label) =>
  s.run(
    `const l = [...document.querySelector(arguments[0]).querySelectorAll('div')].find((d) => d.textContent === arguments[1] && d.nextElementSibling?.querySelector('button'));
     return l ? l.nextElementSibling.querySelector('button').textContent : null;`,
    column,
    label,
  );
const choose = (s, label, option) =>
  s.run(
    `const l = [...document.querySelector(arguments[0]).querySelectorAll('div')].find((d) => d.textContent === arguments[1] && d.nextElementSibling?.querySelector('button'));
     if (!l) throw new Error('no list ' + arguments[1]);
     const row = l.nextElementSibling;
     row.querySelector('button').click();
     const item = [...row.querySelectorAll('[role=menuitem]')].find((e) => e.textContent.startsWith(arguments[2]));
     if (!item) throw new Error('no option ' + arguments[2] + ' in ' + [...row.querySelectorAll('[role=menuitem]')].map((e) => e.textContent));
     item.click();`,
    column,
    label,
    option,
  );
const lampOn = (s, name) => s.run(`return document.querySelector('[data-testid=plc-lamp-${name}]')?.dataset.on === 'yes'`);

const configPath = (harness) => path.join(harness.programFolder, "Configuration", "plc_config.json");
const stored = (harness) => JSON.parse(fs.readFileSync(configPath(harness), "utf8"));

let pc = "";

test("the column opens on a PC without PLC settings", async (s) => {
  pc = (await s.invoke("get_plc_config")).ok.pc_name;
  await openSettings(s);
  await waitColumn(s, "the warning", `PLC is not configured for this PC (${pc}). Set brand / COM / station below and click Save first.`);
  assert.equal(await dropdownValue(s, "PLC Brand"), "FX2N-14MR");
  assert.equal(await dropdownValue(s, "Protocol"), "Programming Port (CPU RS422)");
  assert.equal(await dropdownValue(s, "Baud Rate"), "9600");
  for (const id of ["plc-test-connection", "plc-read-once", "plc-monitor"]) assert.equal(await disabled(s, id), true, id);
  assert.equal(await disabled(s, "plc-save"), false);
});

test("brand and protocol presets", async (s) => {
  await choose(s, "PLC Brand", "XINJE (Mitsubishi)");
  assert.equal(await dropdownValue(s, "Protocol"), "Modbus RTU (USB-XC / RS232)");
  assert.equal(await dropdownValue(s, "Baud Rate"), "19200");
  assert.equal(await dropdownValue(s, "Data Bits"), "8");
  assert.equal(await s.run("return document.querySelector('[data-testid=plc-station]').value"), "1");
  assert.ok((await columnText(s)).includes("Inputs (X0–X7, X10–X17)"));
  await choose(s, "PLC Brand", "FX2N-14MR");
  assert.equal(await dropdownValue(s, "Protocol"), "Programming Port (CPU RS422)");
  await choose(s, "Protocol", "Computer Link (422-BD)");
  assert.equal(await dropdownValue(s, "Baud Rate"), "9600", "the computer link changes the protocol alone");
  assert.ok((await columnText(s)).includes("Sum check (D8120 b13)"));
});

test("a stored XINJE on another protocol is shown corrected, and a gone port first with its warning", async (s, harness) => {
  await closeSettings(s);
  fs.mkdirSync(path.dirname(configPath(harness)), { recursive: true });
  const gone = path.join(work, "gone");
  fs.writeFileSync(
    configPath(harness),
    JSON.stringify({ [pc]: { port_name: gone, baud_rate: 38400, data_bits: 7, parity: "odd", stop_bits: 2, station_number: 0, message_wait: 0, use_crlf: false, sum_check: true, timeout_ms: 1500, protocol: "computer_link", brand: "xinje_mitsubishi" } }),
  );
  await openSettings(s);
  await waitColumn(s, "the configured line", `Configured for this PC (${pc}): XINJE (Mitsubishi), station 1.`);
  assert.equal(await dropdownValue(s, "Protocol"), "Modbus RTU (USB-XC / RS232)");
  assert.equal(await dropdownValue(s, "Baud Rate"), "38400");
  assert.equal(await dropdownValue(s, "Data Bits"), "8");
  assert.equal(await dropdownValue(s, "Parity"), "even");
  assert.equal(await dropdownValue(s, "Stop Bits"), "1");
  assert.equal(await dropdownValue(s, "COM Port"), gone);
  const firstChoice = await s.run(
    `const l = [...document.querySelector(arguments[0]).querySelectorAll('div')].find((d) => d.textContent === 'COM Port');
     return l.nextElementSibling.querySelector('[role=menuitem]')?.textContent`,
    column,
  );
  assert.equal(firstChoice, gone);
  await waitColumn(s, "the port warning", `Saved port "${gone}" is not connected now.`);
  assert.equal(stored(harness)[pc].protocol, "computer_link", "the correction reaches the file only with a save");
});

test("Save stores the form for this PC and the chip goes online", async (s, harness) => {
  // The stand-in line speaks Modbus RTU at 8N1, which the form offers only for a XINJE.
  await closeSettings(s);
  fs.writeFileSync(
    configPath(harness),
    JSON.stringify({ [pc]: { port_name: line, baud_rate: 9600, data_bits: 8, parity: "none", stop_bits: 1, station_number: 1, message_wait: 0, use_crlf: false, sum_check: true, timeout_ms: 1500, protocol: "modbus_rtu", brand: "fx2n_14mr" } }),
  );
  await openSettings(s);
  await waitColumn(s, "the configured line", `Configured for this PC (${pc}): FX2N-14MR, station 1.`);
  assert.ok(!(await columnText(s)).includes("is not connected now"), "a listed port has no warning");
  await choose(s, "COM Port", line);
  await click(s, "plc-enable-trigger");
  await choose(s, "Trigger Input", "X7");
  await click(s, "plc-enable-alert");
  await choose(s, "Alert I/O point", "Y3");
  await click(s, "plc-save");
  await waitText(s, "the saved alert", `PLC settings saved for ${pc} (station 1).`);
  await dismissAlerts(s);
  const entry = stored(harness)[pc];
  assert.equal(entry.port_name, line);
  assert.equal(entry.use_trigger_check, true);
  assert.equal(entry.trigger_input, "X7");
  assert.equal(entry.alert_io, "Y3");
  await waitFor("the PLC chip", async () => (await chipText(s, "plc")) === "PLC Online", 15000);
});

test("Test Connection and Read I/O Once", async (s) => {
  await control("set X 1 1");
  await control("set Y 0 1");
  await click(s, "plc-test-connection");
  await waitText(s, "the connected alert", `Connected on ${line} [FX2N-14MR] via Modbus RTU (RS232/USB-XC). Station 1, X0 X7=[01000000].`);
  await dismissAlerts(s);
  assert.ok((await columnText(s)).includes("X0 X7=[01000000]"), "the sentence stays under the serial settings");
  await click(s, "plc-read-once");
  await waitFor("the X1 lamp", () => lampOn(s, "X1"));
  assert.equal(await lampOn(s, "Y0"), true);
  assert.equal(await lampOn(s, "X0"), false);
  await waitColumn(s, "the last poll time", "last: ");
});

test("the I/O monitor follows the PLC and stops at its first failed read", async (s) => {
  await click(s, "plc-monitor");
  await waitColumn(s, "the live monitor", "I/O Monitor (LIVE)");
  assert.equal(await disabled(s, "plc-save"), true);
  await control("set X 2 1");
  await waitFor("the X2 lamp", () => lampOn(s, "X2"));
  await control("fault silence");
  await waitText(s, "the monitor stopped alert", "Monitor stopped: ", 15000);
  await control("fault none");
  await dismissAlerts(s);
  await waitColumn(s, "the monitor off", "Start Monitor");
  assert.ok((await columnText(s)).includes("I/O Monitor"));
  assert.equal(await disabled(s, "plc-save"), false);
});

test("Force ON and Force OFF switch the alert point", async (s) => {
  await click(s, "plc-force-on");
  await waitText(s, "the forced ON alert", "Forced Y3 ON (motor/buzzer).");
  assert.equal(await control("get Y 3"), "1");
  await dismissAlerts(s);
  await click(s, "plc-force-off");
  await waitText(s, "the forced OFF alert", "Forced Y3 OFF.");
  assert.equal(await control("get Y 3"), "0");
  await dismissAlerts(s);
});

test("the trigger sum test counts pulses against wedge units, with its log and the interlocks", async (s, harness) => {
  await control("set X 7 0");
  await click(s, "plc-test-record-log");
  await click(s, "plc-test-start");
  await waitColumn(s, "the running test", "Stop trigger test");
  assert.equal(await disabled(s, "plc-save"), true);
  assert.equal(await disabled(s, "plc-force-on"), true);
  await click(s, "plc-monitor");
  await waitText(s, "the interlock alert", "Stop trigger test before I/O monitor.");
  await dismissAlerts(s);

  await control("train X 7 3 2");
  await waitFor("three triggers", async () => (await columnText(s)).includes("Triggers 3 / Units 0 (X7)"), 15000);
  assert.equal(await s.run("return document.querySelector('[data-testid=plc-test-result]').dataset.equal"), "no");
  for (const sn of ["SN-1", "  ", "SN-2"]) {
    await setInput(s, "[data-testid=plc-test-scan]", sn);
    await s.run("document.querySelector('[data-testid=plc-test-scan]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");
    await sleep(100);
  }
  await waitColumn(s, "two units", "Triggers 3 / Units 2 (X7)");
  await click(s, "plc-test-reset");
  await waitColumn(s, "the reset", "Triggers 0 / Units 0 (X7)");
  assert.equal(await s.run("return document.querySelector('[data-testid=plc-test-result]').dataset.equal"), "yes");
  await click(s, "plc-test-start");
  await waitColumn(s, "the stopped test", "Start trigger test");

  const month = fs.readdirSync(path.join(harness.programFolder, "log_debug"))[0];
  const [file] = fs.readdirSync(path.join(harness.programFolder, "log_debug", month));
  assert.match(file, /^Trigger_and_SN \d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\.csv$/);
  const lines = fs.readFileSync(path.join(harness.programFolder, "log_debug", month, file), "utf8").split("\n");
  assert.equal(lines[0], `PC Name,${pc}`);
  assert.equal(lines[1], "PLC Trigger Input,X7");
  assert.equal(lines[2], "Scan Source,Kognex_USB");
  assert.equal(lines[4], "");
  assert.equal(lines[5], "Timestamp,Event,Trigger Count,Unit Count,Scan Value,Scan Source,PLC Input,Mismatch");
  const rows = lines.slice(6, -1).map((l) => l.split(",").slice(1).join(","));
  assert.deepEqual(rows, [
    "PLC Trigger,1,0,,Kognex_USB,X7,Yes",
    "PLC Trigger,2,0,,Kognex_USB,X7,Yes",
    "PLC Trigger,3,0,,Kognex_USB,X7,Yes",
    "Unit Scan,3,1,SN-1,Kognex_USB,X7,Yes",
    "Unit Scan,3,2,SN-2,Kognex_USB,X7,Yes",
  ]);
});

test("the sum test counts the reader's lines as units in reader mode", async (s) => {
  await click(s, "plc-test-source-reader");
  await click(s, "plc-test-start");
  await waitText(s, "the Keyence settings alert", "Save Keyence scanner settings for this PC first (Settings → Keyence).");
  await dismissAlerts(s);

  const readerDir = fs.mkdtempSync(path.join(work, "reader-"));
  const reader = await startCodeReader(path.join(repo, "build", "tests", "bryl-keyence-standin"), readerDir);
  try {
    const { port: readerPort, control: readerControl } = reader;
    assert.deepEqual(await s.invoke("save_keyence_config", { config: { ip: "127.0.0.1", port: readerPort } }), { ok: null });
    await click(s, "plc-test-start");
    await waitColumn(s, "the running test", "Stop trigger test");
    await waitFor("the reader connected", async () => (await s.invoke("is_keyence_connected")).ok === true, 10000);
    const send = (text) => readerOrders(readerControl, [`send ${text}`]);
    await send("HEARTBEAT");
    await send("R-0001");
    await send("heartbeat");
    await send("R-0002");
    await waitColumn(s, "two units from the reader", "Triggers 0 / Units 2 (X7)");
    assert.equal(await s.run("return document.querySelector('[data-testid=plc-test-scan]').value"), "R-0002");
    await click(s, "plc-test-start");
    await waitColumn(s, "the stopped test", "Start trigger test");
    await click(s, "plc-test-source-wedge");
  } finally {
    reader.child.kill();
  }
});

await runSuite(tests, { binary });
