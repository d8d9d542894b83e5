// Window tests of the 2D scan page against the SQL Server stand-in, the code-reader stand-in
// and the PLC stand-in: a batch scanned online with "Auto Load" on, one saved offline after the
// database went away half-way, the wedge rules, the record-file open check, the PLC trigger
// check, and screenshots of a batch in progress in English and Thai. Drives the station program
// with a quick database watchdog (BRYL_BIN, default build/bryl-station-test-entry) through
// WebKitWebDriver under Xvfb; scripts/suites/window-scan trusts the stand-in's test CA in its own
// mount namespace. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";
import { bodyText, chipText, clickButton, dismissAlerts, goHome, openStep, screenshot, setLabelled } from "./page_actions.mjs";
import { controlOrder, readerOrders, startCodeReader, startPlc } from "./device_standins.mjs";
import { StandIn } from "./standin.mjs";
import { scanBatch, operationRecordFile, operationSeed } from "./scan_batch.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-station-test-entry"));
const readerProgram = path.resolve(process.env.BRYL_KEYENCE_STANDIN ?? path.join(repo, "build", "tests", "bryl-keyence-standin"));
const STATUS_WAIT_MS = 45000;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-scan-e2e-"));
const now = new Date();
const online = scanBatch("S18-ONLINE", now, 60);
const offline = scanBatch("S18-OFFLINE", now, 90);
const old = scanBatch("S18-OLD", now, 500);
const burst = scanBatch("S18-BURST", now, 60);
const seed = path.join(work, "seed.sql");
fs.writeFileSync(seed, fs.readFileSync(path.join(repo, "db", "demo-seed.sql"), "utf8") + "\n" + operationSeed([online, offline, old, burst]));
const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, ["--seed", seed]);

process.on("exit", () => {
  standIn.end();
  fs.rmSync(work, { recursive: true, force: true });
});
// The code reader, with its control port for "send TEXT" and "raw TEXT" orders.
const { port: readerPort, control: readerControl } = await startCodeReader(readerProgram, work);
// The PLC stand-in on one end of a pseudo-terminal pair; the station lists the other end.
const { line: plcLine, control: plcControl } = await startPlc(work);
process.env.BRYL_STANDIN_SERIAL_PORTS = plcLine;

const plc = (command) => controlOrder(plcControl, command);
const alertOutput = async () => (await plc("get Y 3")) === "1";

const order = (...lines) => readerOrders(readerControl, lines);
const sendCodes = (codes) => order(...codes.map((c) => `send ${c}`));

const tests = [];
const test = (name, fn, needs = null) => tests.push({ name, fn, needs });

const alertTexts = (s) => s.run("return [...document.querySelectorAll('[aria-labelledby=alert-title]')].map((a) => a.innerText.replace(/\\s+/g, ' '))");
const totalShown = async (s) => Number((await s.run("return document.querySelector('[data-testid=count-total]')?.textContent ?? ''")).replace(/\D/g, "") || "0");
const waitRows = (s, n, timeoutMs = 15000) => waitFor(`${n} rows in the table`, async () => (await totalShown(s)) === n, timeoutMs);
const lastRow = (s) => s.run("const rows = [...document.querySelectorAll('[data-testid=scan-row]')]; return rows.length ? [...rows.at(-1).children].map((c) => c.textContent) : null");
// One change with the whole text, as a paste gives it.
const pasteScan = (s, value) =>
  s.run(
    `const input = document.querySelector('[data-testid=scan-input]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    value,
  );
const pressEnter = (s) =>
  s.run("document.querySelector('[data-testid=scan-input]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");

const barcodeFile = (harness) => path.join(harness.programFolder, "BRYL_Barcode_Records", online.month, online.fileName);
const operationFile = (harness) => path.join(harness.programFolder, "BRYL_Records", online.month, online.fileName);
// The barcode day file's rows of a batch (and the summary rows, whose batch is empty).
function barcodeRows(harness) {
  const file = barcodeFile(harness);
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, "utf8").trim().split("\n").slice(1).map((line) => line.split(","));
}

async function openScanPage(s) {
  await station(s, s.harness);
  // Opened afresh, the page reads every setting again.
  await openStep(s, "0500", "[data-testid=scan-page]");
  await readerListening(s);
}

let probes = 0;
// The page restarts the reader's listener when it opens; a line sent before it is connected
// reaches nobody. Without a batch a line only shows in the scan field.
async function readerListening(s) {
  await waitFor("the reader's listener", async () => {
    const probe = `PROBE-${++probes}`;
    await order(`send ${probe}`);
    await sleep(300);
    return (await s.run("return document.querySelector('[data-testid=scan-input]').value")) === probe;
  }, STATUS_WAIT_MS);
}

async function loadBatch(s, batch) {
  if (!(await s.run("return !!document.querySelector('[data-testid=scan-page]')"))) await openScanPage(s);
  await setLabelled(s, "[data-testid=scan-page]", "Batch Number", batch.number);
  await clickButton(s, "Get Data");
  // A batch scanned before asks whether to run again.
  await waitFor(`the batch ${batch.number} loaded`, () =>
    s.run(`const again = [...document.querySelectorAll('button')].find((b) => ['Yes, run again', 'ใช่ ทำอีกครั้ง'].includes(b.textContent));
           again?.click();
           return !!document.querySelector('[data-testid=segment-strip]')`),
  );
}

async function saveData(s, operator) {
  await setLabelled(s, "[data-testid=scan-page]", "Operate By", operator);
  await clickButton(s, "Save Data");
  await waitFor("the saved message", async () => (await bodyText(s)).includes("Saving data successfully."), STATUS_WAIT_MS);
  await dismissAlerts(s);
}

let pc = "";
let setUp = false;

// Database, code reader, scan limits, warning settings and the day's operation record file;
// every test starts with it, so that each can run alone.
async function station(s, harness) {
  if (setUp) return;
  await standIn.start();
  pc = (await s.invoke("get_keyence_config")).ok.pc_name;
  assert.deepEqual(await s.invoke("save_db_config", { connectionDetail: standIn.detail() }), { ok: null });
  assert.deepEqual(await s.invoke("save_keyence_config", { config: { ip: "127.0.0.1", port: readerPort } }), { ok: null });
  const criteria = {
    order: ["invalid_character", "duplicate_qr_code", "angle_failed", "digits_exceed", "exposure_time_failed", "barcode_validation"],
    plc_alert: { invalid_character: true, duplicate_qr_code: true, angle_failed: true, digits_exceed: false, exposure_time_failed: false, barcode_validation: false },
    plc_alert_trigger_mismatch: true,
  };
  assert.deepEqual(await s.invoke("save_scanned_warn_criteria", { config: criteria }), { ok: null });
  const config = path.join(harness.programFolder, "Configuration");
  fs.writeFileSync(path.join(config, "limit.json"), JSON.stringify({ [pc]: { Angle: { Min: "0", Max: "10" } } }, null, 2));
  const records = path.join(harness.programFolder, "BRYL_Records", online.month);
  fs.mkdirSync(records, { recursive: true });
  fs.writeFileSync(path.join(records, online.fileName), operationRecordFile([online, offline, old, burst]));
  await waitFor("the database chip online", async () => (await chipText(s, "db")) === "Database Online", STATUS_WAIT_MS);
  setUp = true;
}

test("an online batch: 30 network scans with each kind of failure, stored row by row with Auto Load, the operator typed only before Save Data", async (s, harness) => {
  await openScanPage(s);
  await loadBatch(s, online);
  const codes = [];
  for (let i = 1; i <= 24; i++) codes.push(online.code(i));
  codes.push(online.code(1)); // a duplicate
  codes.push(`${online.code(25)},45.5`); // outside the angle limits
  codes.push(online.code(26).slice(0, 25) + "#6"); // an invalid character
  codes.push(online.code(26) + "1"); // one digit too many
  codes.push("DM27000009" + online.code(27).slice(10)); // the wrong part number
  codes.push(`${online.code(28)},5`);
  await sendCodes(codes);
  await waitRows(s, 30);
  const expected = [
    ...Array(24).fill("PASS"),
    "Duplicate QR Code",
    "Angle is failed",
    "Invalid Character",
    "Digits is exceed",
    "Failed Orientation : Part Number",
    "PASS",
  ];
  await waitFor("30 rows in the barcode day file", () => barcodeRows(harness).length === 30, STATUS_WAIT_MS);
  assert.deepEqual(barcodeRows(harness).map((r) => r[4]).join(" / "), expected.join(" / "));
  assert.deepEqual(lastRow(s) && (await lastRow(s)).slice(1, 3), [online.code(28), online.number]);
  const alerts = (await alertTexts(s)).join(" | ");
  assert.ok(alerts.includes("Duplicate QR Code") && alerts.includes("Angle is failed"), `the scan-warning dialog lists both: ${alerts}`);
  assert.ok(alerts.includes("Failed Orientation : Part Number"), `the shell's warn alert shows the latest other failure: ${alerts}`);
  await waitFor("30 rows in tb_barcode", () => standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Batch no." = '${online.number}'`)[0][0] === 30, STATUS_WAIT_MS);
  const ids = standIn.sqlite(`SELECT DISTINCT "Matrix ID" FROM tb_barcode WHERE "Batch no." = '${online.number}'`);
  assert.deepEqual(ids, [[online.id]]);
  await waitFor("the last scan in the operation row", () => {
    const [row] = standIn.sqlite(`SELECT "2D Barcode Reading", "EXP_TIME_Last 2DSCAN By", "ExposureTime(Minute)_2D" FROM tb_operation_data WHERE "Batch Number" = '${online.number}'`);
    return row[0] === online.code(28) && Number(row[2]) >= 60;
  }, STATUS_WAIT_MS);
  assert.ok(fs.readFileSync(operationFile(harness), "utf8").includes(`"=""${online.code(28)}"""`), "the record file holds the last scan");

  const operatorOf = () => standIn.sqlite(`SELECT "EXP_TIME_Last 2DSCAN By" FROM tb_operation_data WHERE "Batch Number" = '${online.number}'`)[0][0];
  // The day file's "EXP_TIME_Last 2DSCAN By" cell of the batch, as written.
  const fileOperatorOf = () => {
    const [header, ...rows] = fs.readFileSync(operationFile(harness), "utf8").trim().split(/\r?\n/).map((line) => line.split(","));
    const row = rows.find((cells) => cells[header.indexOf("Batch Number")] === `"=""${online.number}"""`);
    return row[header.indexOf("EXP_TIME_Last 2DSCAN By")];
  };
  assert.ok([null, ""].includes(operatorOf()), "no operator before Save Data");

  await dismissAlerts(s);
  // The operator is typed only now, after every row was stored.
  await saveData(s, "op-0500");
  assert.equal(operatorOf(), "op-0500", "the operation row holds the operator typed before Save Data");
  assert.equal(fileOperatorOf(), `"=""op-0500"""`, "the day file holds the operator typed before Save Data");
  const summary = barcodeRows(harness).at(-1);
  assert.deepEqual([summary[0], summary[1], summary[2], summary[4], summary[5]], ["", "", String(online.id), "Total = 30 | Passed = 25 | Failed = 5", "db-on"]);
  assert.equal(standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Result" = 'Total = 30 | Passed = 25 | Failed = 5'`)[0][0], 1);
  assert.equal(await s.run("return document.querySelector('[data-testid=scan-no-data]')?.textContent"), "No data found");
}, "read_json_limit_file");

test("Save Data at once after a burst of 30 scans with Auto Load: the summary follows all 30 rows, and only then the saved message", async (s, harness) => {
  await openScanPage(s);
  await loadBatch(s, burst);
  await waitFor("no saved message left over", async () => !(await bodyText(s)).includes("Saving data successfully."));
  // The operator typed and Save Data clicked by the page itself the moment the 30th row shows,
  // while the rows' stores still run.
  const clicked = s.runAsync(
    `const total = () => Number(document.querySelector('[data-testid=count-total]')?.textContent.replace(/\\D/g, '') || '0');
     for (const end = Date.now() + 15000; total() < 30; ) {
       if (Date.now() > end) throw new Error('no 30 rows');
       await new Promise((r) => setTimeout(r, 0));
     }
     const operator = [...document.querySelectorAll('[data-testid=scan-page] div')]
       .find((d) => d.textContent.replace('*', '') === 'Operate By' && d.nextElementSibling?.tagName === 'INPUT').nextElementSibling;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(operator, 'op-burst');
     operator.dispatchEvent(new Event('input', { bubbles: true }));
     [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save Data').click();`,
  );
  await sendCodes(Array.from({ length: 30 }, (_, i) => burst.code(i + 1)));
  assert.equal(await clicked, null);
  const fileResults = () => barcodeRows(harness).filter((r) => r[2] === String(burst.id)).map((r) => r[4]);
  const dbResults = () => standIn.sqlite(`SELECT "Result" FROM tb_barcode WHERE "Matrix ID" = ${burst.id} ORDER BY "Id"`).map((r) => r[0]);
  const stored = [...Array(30).fill("PASS"), "Total = 30 | Passed = 30 | Failed = 0"].join(" / ");
  console.log(`# ${fileResults().length} of the 30 rows in the day file just after Save Data was clicked`);
  await waitFor("the saved message", async () => (await bodyText(s)).includes("Saving data successfully."), STATUS_WAIT_MS);
  assert.equal(fileResults().join(" / "), stored, "the day file when the saved message shows");
  assert.equal(dbResults().join(" / "), stored, "tb_barcode when the saved message shows");
  // No row of the batch comes in behind the summary.
  await sleep(2000);
  assert.equal(fileResults().join(" / "), stored);
  assert.equal(dbResults().join(" / "), stored);
  await dismissAlerts(s);
});

test("a batch older than 400 minutes gets Exposure Time Failed, without a message", async (s, harness) => {
  await loadBatch(s, old);
  // Alerts of the tests before may still be on their way out.
  const before = await alertTexts(s);
  await sendCodes([old.code(1)]);
  await waitRows(s, 1);
  await waitFor("its row in the day file", () => barcodeRows(harness).some((r) => r[0] === old.number));
  assert.equal(barcodeRows(harness).filter((r) => r[0] === old.number)[0][4], "Exposure Time Failed");
  assert.deepEqual((await alertTexts(s)).filter((t) => !before.includes(t)), []);
  await goHome(s);
});

test("Auto Load off with the database gone half-way: rows and summary go to the files as db-off, and the resynchronisation carries them once", async (s, harness) => {
  await openScanPage(s);
  await clickButton(s, "Auto Load");
  await loadBatch(s, offline);
  await sendCodes(Array.from({ length: 10 }, (_, i) => offline.code(i + 1)));
  await waitRows(s, 10);
  assert.equal(await s.run("return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Auto Load').disabled"), true);
  await standIn.control("stop");
  await waitFor("the database chip offline", async () => (await chipText(s, "db")) === "Database Offline", STATUS_WAIT_MS);
  await sendCodes(Array.from({ length: 10 }, (_, i) => offline.code(i + 11)));
  await waitRows(s, 20);
  await saveData(s, "op-off");
  const rows = barcodeRows(harness).filter((r) => r[0] === offline.number || r[4].startsWith("Total = 20"));
  assert.equal(rows.length, 21);
  assert.ok(rows.every((r) => r[2] === "-" && r[5] === "db-off"), "every row offline, without a matrix id");
  assert.equal(rows.at(-1)[4], "Total = 20 | Passed = 20 | Failed = 0");
  await standIn.control("start");
  await waitFor("the rows pushed", () => standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Batch no." = '${offline.number}'`)[0][0] === 20, 30000);
  await waitFor("the flags set to db-on", () => barcodeRows(harness).filter((r) => r[0] === offline.number).every((r) => r[5] === "db-on"), 30000);
  await sleep(3000);
  assert.equal(standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Batch no." = '${offline.number}'`)[0][0], 20, "pushed once");
  assert.equal(standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Result" = 'Total = 20 | Passed = 20 | Failed = 0'`)[0][0], 1);
  await goHome(s);
});

test("a burst of 300 lines from the reader gives 300 rows", async (s) => {
  await openScanPage(s);
  await clickButton(s, "Auto Load");
  await loadBatch(s, old);
  await order(...Array.from({ length: 300 }, (_, i) => `send BURST${String(i).padStart(4, "0")}`));
  await waitRows(s, 300, 30000);
  await dismissAlerts(s);
  await goHome(s);
});

const rowCells = (s) => s.run("return [...document.querySelectorAll('[data-testid=scan-row]')].map((r) => [...r.children].map((c) => c.textContent))");

test("bad lines from the reader are one bad scan each, and the rows around them stay", async (s) => {
  await openScanPage(s);
  await clickButton(s, "Auto Load");
  await loadBatch(s, old);
  const cases = [
    { what: "a line of 10,000 characters", line: old.code(30) + "7".repeat(10000 - old.code(30).length), status: "Digits is exceed" },
    { what: "a code with HTML", line: `<img src=x onerror="window.__scanInjected=1">${old.code(31)}`, status: "Invalid Character" },
  ];
  const lines = [old.code(29)];
  for (const c of cases) lines.push(c.line, old.code(32 + cases.indexOf(c)));
  await sendCodes(lines);
  await waitRows(s, lines.length, 20000);
  const rows = await rowCells(s);
  assert.deepEqual(rows.map((r) => r.includes(lines[rows.indexOf(r)])), lines.map(() => true), "every line is its own row, in order");
  // The batch left the oven 500 minutes ago, so its good codes fail only the exposure.
  const statuses = ["Exposure Time Failed", ...cases.flatMap((c) => [c.status, "Exposure Time Failed"])];
  for (const [i, status] of statuses.entries()) {
    assert.ok(rows[i].includes(status), `row ${i + 1} (${i % 2 ? cases[(i - 1) / 2].what : "a code of the batch"}): ${rows[i].slice(-2)}`);
  }
  assert.equal(await s.run("return window.__scanInjected ?? null"), null, "scanned text is shown as text");
  await dismissAlerts(s);
  await goHome(s);
});

test("wedge input: No 2D Label without Enter, a pasted No 2D Label and a code, Enter; network heartbeats and line ends", async (s) => {
  await openScanPage(s);
  await loadBatch(s, old);
  const scan = await s.driver.findElement({ css: "[data-testid=scan-input]" });
  await scan.sendKeys("No 2D Label");
  await waitRows(s, 1);
  await scan.sendKeys(s.harness.selenium().Key.ENTER);
  await sleep(300);
  assert.equal(await totalShown(s), 1, "the Enter after it adds nothing");
  await pasteScan(s, `No 2D Label${old.code(2)}`);
  await pressEnter(s);
  await waitRows(s, 3);
  assert.deepEqual((await lastRow(s)).slice(1, 2), [old.code(2)]);
  await order("raw HEARTBEAT\\r\\n", "raw heartbeat\\n", "raw \\r\\n", `raw ${old.code(3)}\\r\\n`);
  await waitRows(s, 4);
  await sleep(500);
  assert.equal(await totalShown(s), 4);
  await dismissAlerts(s);
  await goHome(s);
});

test("a day file held open stops the scans with its folder named, and they resume within 3 s of its closing", async (s, harness) => {
  await openScanPage(s);
  await loadBatch(s, old);
  const file = barcodeFile(harness);
  const aside = `${file}.aside`;
  // A folder in the file's place cannot be opened for writing, as a file another program holds.
  fs.renameSync(file, aside);
  fs.mkdirSync(file);
  await sleep(3500);
  await sendCodes([old.code(4)]);
  const message = `The record file 'BRYL_Barcode_Records/${old.fileName}' is currently open, please close it before scanning.`;
  await waitFor("the file-open message", async () => (await bodyText(s)).includes(message));
  assert.equal(await totalShown(s), 0);
  await dismissAlerts(s);
  fs.rmdirSync(file);
  fs.renameSync(aside, file);
  const closedAt = Date.now();
  await waitFor("a scan accepted again", async () => {
    if ((await totalShown(s)) > 0) return true;
    await sendCodes([old.code(5)]);
    await sleep(250);
    return false;
  }, 8000);
  assert.ok(Date.now() - closedAt <= 3800, `scans resumed after ${Date.now() - closedAt} ms`);
  await dismissAlerts(s);
  await goHome(s);
});

const chip = (s) => s.run("const c = document.querySelector('[data-testid=trigger-chip]'); return c ? [c.textContent, c.dataset.agree] : null");
const mismatchShown = async (s) => (await alertTexts(s)).filter((t) => t.includes("PLC trigger check")).length;

const plcConfig = (useTriggerCheck) => ({
  port_name: plcLine, baud_rate: 9600, data_bits: 8, parity: "none", stop_bits: 1, station_number: 1, message_wait: 0,
  use_crlf: false, sum_check: true, timeout_ms: 1500, protocol: "modbus_rtu", brand: "fx2n_14mr", io_labels: [],
  use_trigger_check: useTriggerCheck, trigger_input: "X7", use_alert_io: true, alert_io: "Y3",
});

test("the trigger check: pulses and scans equal keep the chip green; one pulse more asks once after 500 ms", async (s) => {
  await station(s, s.harness);
  assert.deepEqual(await s.invoke("save_plc_config", { config: plcConfig(true) }), { ok: null });
  await openScanPage(s);
  await loadBatch(s, old);
  await waitFor("the trigger chip", async () => (await chip(s))?.[0] === "PLC X7Triggers 0 / Scans 0", 10000);
  await sleep(1000);
  assert.equal(await plc("pulse X 7 3 60 200"), "ok");
  await sendCodes([old.code(10), old.code(11), old.code(12)]);
  await waitFor("three pulses and three scans", async () => (await chip(s))?.[0] === "PLC X7Triggers 3 / Scans 3", 10000);
  await sleep(1000);
  assert.deepEqual(await chip(s), ["PLC X7Triggers 3 / Scans 3", "true"]);
  assert.equal(await mismatchShown(s), 0);

  assert.equal(await plc("pulse X 7 1 60 200"), "ok");
  await waitFor("the mismatch question", async () => (await mismatchShown(s)) === 1, 5000);
  const [question] = (await alertTexts(s)).filter((t) => t.includes("PLC trigger check"));
  assert.ok(question.includes("Triggers = 4, Scans = 3."), question);
  assert.equal((await chip(s))[1], "false");
  await clickButton(s, "Missing for real (keep counts)");
  await waitFor("the question closed", async () => (await mismatchShown(s)) === 0, 3000);
  assert.equal((await chip(s))[0], "PLC X7Triggers 4 / Scans 3");

  await setLabelled(s, "[data-testid=scan-page]", "Operate By", "op-plc");
  await clickButton(s, "Save Data");
  await waitFor("the question again", async () => (await mismatchShown(s)) === 1, 3000);
  await clickButton(s, "PLC double-read (set Triggers = Scans)");
  await waitFor("the chip green", async () => (await chip(s))?.[1] === "true", 3000);
  assert.equal((await chip(s))[0], "PLC X7Triggers 3 / Scans 3");
  await clickButton(s, "Save Data");
  await waitFor("the saved message", async () => (await bodyText(s)).includes("Saving data successfully."), STATUS_WAIT_MS);
  await dismissAlerts(s);
}, "start_plc_trigger_monitor");

test("a trigger input the PLC brand does not have: Save refuses it by name; a stored one leaves the count behind and asks", async (s) => {
  await station(s, s.harness);
  const notValid = "Trigger input 'X10' is not valid for brand FX2N-14MR.";
  assert.deepEqual(await s.invoke("save_plc_config", { config: { ...plcConfig(true), trigger_input: "X10" } }), { err: notValid });
  // As a file written by another brand's settings would hold it.
  assert.deepEqual(await s.invoke("save_plc_config", { config: plcConfig(true) }), { ok: null });
  const file = path.join(s.harness.programFolder, "Configuration", "plc_config.json");
  const stored = JSON.parse(fs.readFileSync(file, "utf8"));
  for (const entry of Object.values(stored)) entry.trigger_input = "X10";
  fs.writeFileSync(file, JSON.stringify(stored));

  await openScanPage(s);
  await loadBatch(s, old);
  await waitFor("the trigger chip", async () => (await chip(s))?.[0] === "PLC X10Triggers 0 / Scans 0", 10000);
  await sendCodes([old.code(14)]);
  await waitFor("the mismatch question", async () => (await mismatchShown(s)) === 1, 5000);
  const [question] = (await alertTexts(s)).filter((t) => t.includes("PLC trigger check"));
  assert.ok(question.includes("Triggers = 0, Scans = 1."), question);
  const log = fs.readFileSync(path.join(s.harness.programFolder, "log_error.txt"), "utf8");
  assert.ok(log.includes(`PLC trigger monitor: initial open failed, will retry: ${notValid}`), "the log names the input");
  await clickButton(s, "Missing for real (keep counts)");
  await dismissAlerts(s);
  await goHome(s);
  assert.deepEqual(await s.invoke("save_plc_config", { config: plcConfig(true) }), { ok: null });
}, "start_plc_trigger_monitor");

test("a failed check marked for the PLC pulses the alert output for 4000 ms while the trigger monitor polls", async (s) => {
  await station(s, s.harness);
  assert.deepEqual(await s.invoke("save_plc_config", { config: plcConfig(true) }), { ok: null });
  await openScanPage(s);
  await loadBatch(s, old);
  await waitFor("the trigger chip", async () => (await chip(s))?.[0] === "PLC X7Triggers 0 / Scans 0", 10000);
  await sleep(1000);
  assert.equal(await plc("clear"), "ok");
  // One part past the trigger for the one scan, so that only the failed check pulses the output.
  assert.equal(await plc("pulse X 7 1 60 200"), "ok");
  await sendCodes([old.code(13).slice(0, 25) + "#1"]);
  await waitFor("the alert output on", alertOutput, 3000);
  const on = Date.now();
  await sleep(2500);
  assert.ok(await alertOutput(), "still on 2.5 s later");
  await waitFor("the alert output off", async () => !(await alertOutput()), 4000);
  assert.ok(Date.now() - on >= 3000, `off after ${Date.now() - on} ms`);
  assert.equal(await plc("forces"), "Y3=1 Y3=0", "one ON, then one OFF");
  assert.deepEqual(await chip(s), ["PLC X7Triggers 1 / Scans 1", "true"], "the monitor counted the part");
  await dismissAlerts(s);
  await goHome(s);
  // The screenshots run without the trigger check.
  assert.deepEqual(await s.invoke("save_plc_config", { config: plcConfig(false) }), { ok: null });
}, "set_plc_alert_io");

test("screenshots of a batch in progress with warnings, in English and Thai", async (s) => {
  for (const locale of ["en", "th"]) {
    await s.run("localStorage.setItem('bryl.locale', arguments[0]); location.reload()", locale);
    await waitFor("the page again", () => s.run("return !!window.__BRYL__ && document.readyState === 'complete'"));
    await openScanPage(s);
    await loadBatch(s, online);
    const n = locale === "en" ? 31 : 35;
    // With the PLC set up, as many pulses as parts keep the trigger chip green.
    await plc("pulse X 7 5 40 120");
    await sendCodes([online.code(n), online.code(n + 1), online.code(n), online.code(n + 2).slice(0, 25) + "#!", online.code(n + 3)]);
    await waitRows(s, 5);
    await sleep(1500);
    assert.equal((await alertTexts(s)).length, 2, "the scan-warning dialog and the warn alert");
    await screenshot(s, `scan-${locale}`, 0);
    await dismissAlerts(s);
    await goHome(s);
  }
  await s.run("localStorage.setItem('bryl.locale', 'en')");
});

await runSuite(tests, { binary });
