// The whole line in the real window, as operators run it: batches prepared in 0390 (one of them
// through the serial dialog, one printed through the label-program stand-in), stamped in 0400,
// scanned in 0500 from the code-reader stand-in while the PLC stand-in pulses the trigger once a
// label, and packed in 0610; first with the database there throughout, then with the SQL Server
// stand-in stopped from 0400 to 0500 and started again before 0610. At the end the database and
// the day files must hold every batch and every scan once, all "db-on", with exposure minutes that
// agree with the times written. Drives build/bryl-line-test-entry (printing supported, 1 s
// watchdog) through WebKitWebDriver under Xvfb; scripts/suites/window-line trusts the stand-in's
// test CA in its own mount namespace. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, sleep, START_BOUND_MS, waitFor } from "./harness.mjs";
import {
  alertsText,
  chooseOption,
  clickButton,
  dismissAlerts,
  fieldInput,
  goHome,
  inputValue,
  openStep,
  overlayOff,
  pickDay,
  setInput,
  setLabelled,
  waitAlert,
  waitChip,
} from "./page_actions.mjs";
import { controlOrder, startCodeReader, startPlc } from "./device_standins.mjs";
import { StandIn } from "./standin.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-line-test-entry"));
const readerProgram = path.resolve(process.env.BRYL_KEYENCE_STANDIN ?? path.join(repo, "build", "tests", "bryl-keyence-standin"));
const labelProgram = path.resolve(process.env.BRYL_LABEL_STANDIN ?? path.join(repo, "build", "tests", "bryl-label-standin"));
const STATUS_WAIT_MS = 45000;
const RESYNC_WAIT_MS = 45000;
const LABELS = 3;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-line-e2e-"));
const seed = path.join(repo, "db", "demo-seed.sql");
const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, { seed });

process.on("exit", () => {
  standIn.end();
  fs.rmSync(work, { recursive: true, force: true });
});
const { port: readerPort, control: readerControl } = await startCodeReader(readerProgram, work);
const { line: plcLine, control: plcControl } = await startPlc(work);
process.env.BRYL_STANDIN_SERIAL_PORTS = plcLine;

const plc = (line) => controlOrder(plcControl, line);
const send = async (code) => assert.equal(await controlOrder(readerControl, `send ${code}`), "ok");

const pad = (n) => String(n).padStart(2, "0");
const now = new Date();
const monthName = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
const dayName = `Record_${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}.csv`;
const prev = (day) => {
  const d = new Date(now.getFullYear(), now.getMonth() - 1, day);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

const BASE34 = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
const fromBase34 = (text) => [...text].reduce((n, c) => n * 34 + BASE34.indexOf(c), 0);
const toBase34 = (n) => {
  let text = "";
  for (let i = 0; i < 4; i++, n = Math.floor(n / 34)) text = BASE34[n % 34] + text;
  return text;
};

// 0390 ---------------------------------------------------------------------------------------

const FORM = "[data-testid=prepare-form]";
const setField = (s, name, value) => setInput(s, fieldInput(name, FORM), value);
const fieldValue = (s, name) => inputValue(s, fieldInput(name, FORM));
async function pickFormDay(s, field, day) {
  await pickDay(s, FORM, field, day);
  await waitFor(`${field} ${day} taken`, () => s.run("return document.querySelector(arguments[0]).textContent !== ''", `${FORM} [data-date-field="${field}"]`));
}

const PARTS = {
  27: { name: "DEMO COVER 27", dropdowns: [["Cover Material Name", "Steel cover"], ["PSA Supplier", "Demo Adhesives"]], days: [["Stamping Date", prev(10)], ["Fiscal WW of FVMI Date", prev(5)]], texts: [["Re-Oven Baking", "N"]] },
  36: {
    name: "DEMO BRACKET 36",
    dropdowns: [["PSA Supplier", "Demo Adhesives"], ["UV Spec", "UV standard"]],
    days: [["Stamping Date", prev(10)], ["Passivation Date", prev(12)], ["Plotting Date", prev(15)], ["Fiscal WW of FVMI Date", prev(5)]],
    texts: [["Plotting M/C no.", "PM-1"], ["UV no.", "UV-9"]],
  },
};

async function openPrepare(s) {
  await openStep(s, "0390", "[data-loaded=true] [data-testid=prepare-form]");
}

async function choosePart(s, digit, { viaDialog = false } = {}) {
  await chooseOption(s, FORM, "Part Name", PARTS[digit].name);
  if (viaDialog) {
    // The database went away as the part was chosen and no record file knows the part: the
    // serial dialog asks, and its Re-connect finds the serial once the database is back.
    await waitFor("the serial dialog", () => s.run("return !!document.querySelector('[data-testid=serial-dialog]')"), 20000);
    await standIn.control("start");
    await clickButton(s, "Re-connect", "[data-testid=serial-dialog]");
    await waitFor("the dialog closed after Re-connect", () => s.run("return !document.querySelector('[data-testid=serial-dialog]')"), 30000);
    await waitChip(s, "db", "Database Online");
  }
  await waitFor("the part's start serial", async () => /^[0-9A-Z]{4}$/.test((await fieldValue(s, "Start Serial no.")) ?? ""), 20000);
  await overlayOff(s, 20000);
}

// Fills the form of a part already chosen and saves it; answers the batch as the line knows it.
async function prepareBatch(s, digit, number) {
  console.log(`# 0390 ${number}`);
  const part = PARTS[digit];
  const start = await fieldValue(s, "Start Serial no.");
  for (const [field, value] of [["Production Order Number", `PO-${digit}`], ["Batch Number", number], ["Shift", "A"], ["Tool no.", "T1"], ["Oven Machine no.", "OV1"], ["Product Quantity", String(LABELS)], ...part.texts]) {
    await setField(s, field, value);
  }
  for (const [label, option] of part.dropdowns) await chooseOption(s, FORM, label, option);
  for (const [field, day] of part.days) await pickFormDay(s, field, day);
  await setField(s, "2D Barcode Quantity", String(LABELS));
  assert.equal(await fieldValue(s, "End Serial no."), toBase34(fromBase34(start) + LABELS - 1));
  await setLabelled(s, FORM, "Operate By", "op-0390");
  await clickButton(s, "Save", FORM);
  await waitAlert(s, `${number} saved`, "Saving data successfully.", STATUS_WAIT_MS);
  await dismissAlerts(s);
  return { number, digit, start, codes: [], printed: false };
}

// The labels of a saved batch: its start code with the serial of each label in turn.
async function readCodes(s, batch) {
  const answer = await s.invoke("get_data_batch_sn", { value: batch.number });
  assert.equal(answer.ok?.length, 1, `one row of ${batch.number}: ${JSON.stringify(answer)}`);
  const [row] = answer.ok;
  const first = row["Input 2D Barcode (Start)"];
  assert.ok(first.endsWith(batch.start), first);
  batch.codes = Array.from({ length: LABELS }, (_, i) => first.slice(0, -4) + toBase34(fromBase34(batch.start) + i));
  assert.equal(row["Input 2D Barcode (End)"], batch.codes.at(-1));
}

// Print ---------------------------------------------------------------------------------------

let printer = null;
async function setUpPrinter(s, harness) {
  const program = path.join(harness.home, "Program Files", "bartend");
  const formats = path.join(harness.home, "formats");
  fs.mkdirSync(path.dirname(program), { recursive: true });
  fs.mkdirSync(formats, { recursive: true });
  fs.copyFileSync(labelProgram, program);
  fs.chmodSync(program, 0o755);
  fs.writeFileSync(path.join(formats, "B-27 Digits-Manual.btw"), "format");
  // The format's data source, as the engineer set the station up: each print rewrites it.
  fs.writeFileSync(path.join(harness.programFolder, "Configuration", "bartender_format_27_digit.csv"), "old");
  assert.deepEqual(await s.invoke("save_bartender_config", { config: { "BarTender Executable": program, "Folder Label Format": formats } }), { ok: null });
  const mapping = { ":RUNNING_NUMBER:": ":RUNNING_NUMBER:", "Part Number": "PN" };
  assert.deepEqual(await s.invoke("save_format_bartender_config", { filename: "B-27 Digits-Manual.json", payload: mapping }), { ok: null });
  printer = { program, formats };
}
const printRecords = () =>
  fs.readdirSync(path.dirname(printer.program)).filter((n) => n.startsWith("start-")).map((n) => JSON.parse(fs.readFileSync(path.join(path.dirname(printer.program), n), "utf8")));

async function printBatch(s, batch) {
  console.log(`# print ${batch.number}`);
  await clickButton(s, "Prepare 2D Barcode");
  await waitFor("the print page", () => s.run("return !!document.querySelector('[data-testid=print-page]')"));
  // Until the page has checked both paths it counts the label program as not ready.
  await waitFor("the label program ready", () => s.run("return !!document.querySelector('[data-testid=status-folder]') && !document.querySelector('[data-testid=print-not-ready]')"), 15000);
  await overlayOff(s, 20000);
  await setLabelled(s, "[data-testid=print-form]", "Batch Number", batch.number);
  await s.run("document.querySelector('[data-testid=print-form]').requestSubmit()");
  await waitFor("the batch on the print page", () => s.run("return !!document.querySelector('[data-testid=start-cells]')"), 15000);
  await overlayOff(s, 20000);
  await clickButton(s, "Initial Check Printer");
  await waitFor("the print page cleared", () => s.run("return !document.querySelector('[data-testid=start-cells]')"), 15000).catch(async (error) => {
    throw new Error(`${error.message}; alerts: ${await alertsText(s)}`);
  });
  await waitFor("the label program started", () => printRecords().length === 1, START_BOUND_MS);
  const [record] = printRecords();
  const windows = (p) => p.replace(/\//g, "\\");
  const dataSource = path.join(s.harness.programFolder, "Configuration", "bartender_format_27_digit.csv");
  assert.deepEqual(record.argv, [printer.program, `/F="${windows(path.join(printer.formats, "B-27 Digits-Manual.btw"))}"`, `/D="${windows(dataSource)}"`]);
  assert.equal(fs.readFileSync(record.given.copy, "utf8"), `:RUNNING_NUMBER:,PN,:QUANTITY:\n"${batch.start}","DM27000002","${LABELS}"`);
  batch.printed = true;
}

// 0400 and 0610 -------------------------------------------------------------------------------

async function stampStep(s, code, page, batch, operator) {
  console.log(`# ${code} ${batch.number}`);
  await openStep(s, code, `[data-testid=${page}]`);
  await setInput(s, fieldInput("batchNumber"), batch.number);
  await clickButton(s, "Get Data");
  await overlayOff(s, 20000);
  await waitFor(`${batch.number} loaded`, () => s.run("return document.querySelectorAll('[data-testid=batch-rows] tbody tr').length === 1"), 15000).catch(async (error) => {
    throw new Error(`${error.message}; alerts: ${await alertsText(s).catch((e) => e.name)}`);
  });
  await setInput(s, fieldInput("operateBy"), operator);
  await clickButton(s, "Save");
  await waitAlert(s, `${code} saved for ${batch.number}`, "Saving data successfully.", STATUS_WAIT_MS);
  await dismissAlerts(s);
}

// 0500 ----------------------------------------------------------------------------------------

let probes = 0;
const scanField = (s) => s.run("return document.querySelector('[data-testid=scan-input]')?.value ?? null");
const rowsShown = async (s) => Number((await s.run("return document.querySelector('[data-testid=count-total]')?.textContent ?? ''")).replace(/\D/g, "") || "0");
const triggerChip = (s) => s.run("const c = document.querySelector('[data-testid=trigger-chip]'); return c ? [c.textContent, c.dataset.agree] : null");
const mismatchAsked = async (s) => (await alertsText(s)).includes("PLC trigger check");

async function scanBatch(s, batch) {
  console.log(`# 0500 ${batch.number}`);
  await openStep(s, "0500", "[data-testid=scan-page]");
  // The page restarts the reader's listener as it opens; a line before it is connected is lost.
  await waitFor("the reader's listener", async () => {
    const probe = `PROBE-${++probes}`;
    await send(probe);
    await sleep(300);
    return (await scanField(s)) === probe;
  }, STATUS_WAIT_MS);
  await setLabelled(s, "[data-testid=scan-page]", "Batch Number", batch.number);
  await clickButton(s, "Get Data");
  await waitFor(`${batch.number} loaded for scanning`, () => s.run("return !!document.querySelector('[data-testid=segment-strip]')"), 20000);
  await waitFor("the trigger chip at zero", async () => (await triggerChip(s))?.[0] === "PLC X7Triggers 0 / Scans 0", 15000);
  await sleep(1000);
  for (const [i, code] of batch.codes.entries()) {
    // The part reaches the sensor, then the reader: the code goes out once the input is on. Each
    // level is held for three reads of the PLC, so that a loaded machine cannot miss the pulse.
    assert.equal(await plc("train X 7 1 3"), "ok");
    await waitFor("the trigger input on", async () => (await plc("edges")) !== "", 10000, 5);
    await send(code);
    await waitFor("the pulse over", async () => (await plc("train?")) === "0", 10000);
    await waitFor(`label ${i + 1} of ${batch.number}`, async () => (await rowsShown(s)) === i + 1, 15000);
  }
  await waitFor("as many triggers as scans", async () => (await triggerChip(s))?.[0] === `PLC X7Triggers ${LABELS} / Scans ${LABELS}`, 10000).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await triggerChip(s))}`);
  });
  await sleep(800);
  assert.deepEqual(await triggerChip(s), [`PLC X7Triggers ${LABELS} / Scans ${LABELS}`, "true"], "the trigger chip stays green");
  assert.equal(await mismatchAsked(s), false);
  const results = await s.run("return [...document.querySelectorAll('[data-testid=scan-row]')].map((r) => r.lastElementChild.textContent)");
  assert.deepEqual(results, batch.codes.map(() => "PASS"), `every label of ${batch.number} passes`);
  await setLabelled(s, "[data-testid=scan-page]", "Operate By", "op-0500");
  await clickButton(s, "Save Data");
  await waitAlert(s, `the scans of ${batch.number} saved`, "Saving data successfully.", STATUS_WAIT_MS);
  await dismissAlerts(s);
}

// ---- the records at the end ------------------------------------------------------------------

const unwrap = (cell) => (cell ?? "").replace(/^"=""(.*)"""$/, "$1").replace(/^="(.*)"$/, "$1");
function operationFileRows(harness) {
  const file = path.join(harness.programFolder, "BRYL_Records", monthName, dayName);
  const [header, ...lines] = fs.readFileSync(file, "utf8").trim().split("\n");
  const names = header.split(",");
  return lines.map((line) => Object.fromEntries(line.split(",").map((c, i) => [names[i], unwrap(c)])));
}
function barcodeFileRows(harness) {
  const file = path.join(harness.programFolder, "BRYL_Barcode_Records", monthName, dayName);
  const [, ...lines] = fs.readFileSync(file, "utf8").trim().split("\n");
  return lines.map((line) => line.split(","));
}

const time = (text) => new Date(String(text).replace(" ", "T")).getTime();
// The page takes "now" just before the back end stamps the packing time, and a database time may
// come back without its fraction: the minutes may fall one short right after a minute's turn.
function assertMinutes(minutes, from, to, what) {
  const seconds = (time(to) - time(from)) / 1000;
  assert.ok(Number.isFinite(seconds) && seconds >= 0, `${what}: times ${from} .. ${to}`);
  const allowed = new Set([Math.floor(seconds / 60), Math.floor(Math.max(0, seconds - 3) / 60)].map(String));
  assert.ok(allowed.has(String(minutes)), `${what}: ${minutes} minutes for ${from} .. ${to}`);
}

const columns = ["ID", "Batch Number", "Prepare 2D By", "Prepare 2D Date", "Oven Time Out Record", "Oven Time Out Record By", "2D Barcode Reading",
  "EXP_TIME_Last 2DSCAN", "EXP_TIME_Last 2DSCAN By", "ExposureTime(Minute)_2D", "MBB Packing Time Record by Serial", "MBB Packing Time Record By", "ExposureTime(Minute)_MBB"];
const dbRows = (number) =>
  standIn.sqlite(`SELECT ${columns.map((c) => `"${c}"`).join(", ")} FROM tb_operation_data WHERE "Batch Number" = '${number}'`).map((r) => Object.fromEntries(columns.map((c, i) => [c, r[i]])));

// ---- the run ------------------------------------------------------------------------------------

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const run = `${Date.now() % 100000}`;
const online = [];
const outage = [];
let pcName = "";

async function setUpStation(s, harness) {
  await standIn.start();
  pcName = (await s.invoke("get_keyence_config")).ok.pc_name;
  assert.deepEqual(await s.invoke("save_db_config", { connectionDetail: standIn.detail() }), { ok: null });
  assert.deepEqual(await s.invoke("save_keyence_config", { config: { ip: "127.0.0.1", port: readerPort } }), { ok: null });
  const plcConfig = {
    port_name: plcLine, baud_rate: 9600, data_bits: 8, parity: "none", stop_bits: 1, station_number: 1, message_wait: 0,
    use_crlf: false, sum_check: true, timeout_ms: 1500, protocol: "modbus_rtu", brand: "fx2n_14mr", io_labels: [],
    use_trigger_check: true, trigger_input: "X7", use_alert_io: true, alert_io: "Y3",
  };
  assert.deepEqual(await s.invoke("save_plc_config", { config: plcConfig }), { ok: null });
  fs.writeFileSync(path.join(harness.programFolder, "Configuration", "limit.json"), JSON.stringify({ [pcName]: { Angle: { Min: "0", Max: "10" } } }, null, 2));
  await setUpPrinter(s, harness);
  await waitChip(s, "db", "Database Online");
}

test("three batches online through 0390 (one through the serial dialog, one printed), 0400, 0500 with a trigger per label, and 0610", async (s, harness) => {
  await setUpStation(s, harness);
  await openPrepare(s);
  await choosePart(s, 36);
  online.push(await prepareBatch(s, 36, `L1-36A-${run}`));

  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  await openPrepare(s);
  await choosePart(s, 27, { viaDialog: true });
  assert.equal(await fieldValue(s, "Start Serial no."), "0001", "the database's serial after Re-connect");
  online.push(await prepareBatch(s, 27, `L1-27-${run}`));
  await readCodes(s, online[1]);
  await printBatch(s, online[1]);

  await openPrepare(s);
  await choosePart(s, 36);
  assert.equal(await fieldValue(s, "Start Serial no."), toBase34(LABELS + 1), "continues the part's last batch");
  online.push(await prepareBatch(s, 36, `L1-36B-${run}`));
  for (const batch of online) if (!batch.codes.length) await readCodes(s, batch);

  for (const batch of online) await stampStep(s, "0400", "oven-page", batch, "op-0400");
  for (const batch of online) await scanBatch(s, batch);
  for (const batch of online) await stampStep(s, "0610", "mbb-page", batch, "op-0610");
});

test("three more with the database gone from 0400 to 0500: the resynchronisation carries them before 0610", async (s) => {
  await standIn.start();
  await waitChip(s, "db", "Database Online");
  for (const digit of [27, 36, 27]) {
    await openPrepare(s);
    await choosePart(s, digit);
    const batch = await prepareBatch(s, digit, `L2-${digit}${"ABC"[outage.length]}-${run}`);
    await readCodes(s, batch);
    outage.push(batch);
  }
  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  for (const batch of outage) await stampStep(s, "0400", "oven-page", batch, "op-0400");
  for (const batch of outage) await scanBatch(s, batch);
  await goHome(s);
  await standIn.control("start");
  await waitChip(s, "db", "Database Online");
  await waitFor("the offline scans in tb_barcode", () =>
    outage.every((b) => standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Batch no." = '${b.number}'`)[0][0] === LABELS), RESYNC_WAIT_MS);
  await waitFor("the offline steps in tb_operation_data", () => outage.every((b) => dbRows(b.number)[0]?.["2D Barcode Reading"] === b.codes.at(-1)), RESYNC_WAIT_MS);
  for (const batch of outage) await stampStep(s, "0610", "mbb-page", batch, "op-0610");
});

test("the database and the day files hold every batch and every scan once, all db-on, with minutes that agree with the times", async (s, harness) => {
  const batches = [...online, ...outage];
  assert.equal(batches.length, 6, "both rounds ran");
  assert.ok(batches.some((b) => b.printed));
  // The last saves' rows may still be on their way into the files.
  await waitFor("every file row db-on", () => operationFileRows(harness).every((r) => r.Flag === "db-on") && barcodeFileRows(harness).every((r) => r[5] === "db-on"), RESYNC_WAIT_MS);
  // Every record file of the run is today's.
  for (const kind of ["BRYL_Records", "BRYL_Barcode_Records"]) {
    assert.deepEqual(fs.readdirSync(path.join(harness.programFolder, kind), { recursive: true }).sort(), [monthName, path.join(monthName, dayName)], kind);
  }
  const fileRows = operationFileRows(harness);
  const barcodes = barcodeFileRows(harness);
  for (const batch of batches) {
    const rows = dbRows(batch.number);
    assert.equal(rows.length, 1, `${batch.number} once in tb_operation_data`);
    const [row] = rows;
    const inFile = fileRows.filter((r) => r["Batch Number"] === batch.number);
    assert.equal(inFile.length, 1, `${batch.number} once in the day file`);
    const [file] = inFile;
    for (const [what, values] of [["database", row], ["day file", file]]) {
      assert.equal(values["Prepare 2D By"], "op-0390", `${batch.number} ${what}`);
      assert.equal(values["2D Barcode Reading"], batch.codes.at(-1), `${batch.number} ${what}`);
      for (const c of ["Prepare 2D Date", "Oven Time Out Record", "EXP_TIME_Last 2DSCAN", "MBB Packing Time Record by Serial"]) {
        assert.ok(time(values[c]) > 0, `${batch.number} ${what}: ${c} "${values[c]}"`);
      }
      assert.equal(values["MBB Packing Time Record By"], "op-0610", `${batch.number} ${what}`);
      assert.ok(/^\d+$/.test(String(values["ExposureTime(Minute)_2D"])), `${batch.number} ${what}: 2D minutes ${values["ExposureTime(Minute)_2D"]}`);
      assertMinutes(values["ExposureTime(Minute)_MBB"], values["Oven Time Out Record"], values["MBB Packing Time Record by Serial"], `${batch.number} ${what}`);
    }
    assert.equal(String(row["ExposureTime(Minute)_MBB"]), file["ExposureTime(Minute)_MBB"], `${batch.number}: one figure in both`);
    assert.equal(file["Oven Time Out Record By"], "op-0400", batch.number);
    // The resynchronisation carries the step times, not who stamped them offline.
    if (online.includes(batch)) assert.equal(row["Oven Time Out Record By"], "op-0400", batch.number);

    const scans = standIn.sqlite(`SELECT "2D Barcode", "Matrix ID", "Result" FROM tb_barcode WHERE "Batch no." = '${batch.number}' ORDER BY "2D Barcode"`);
    assert.deepEqual(scans.map(([code, id, result]) => [code, String(id), result]), batch.codes.map((c) => [c, String(row.ID), "PASS"]), `${batch.number}: every scan once in tb_barcode, linked to its row`);
    const inBarcodeFile = barcodes.filter((r) => r[0] === batch.number).map((r) => r[1]).sort();
    assert.deepEqual(inBarcodeFile, [...batch.codes].sort(), `${batch.number}: every scan once in the barcode day file`);
  }
  const summary = `Total = ${LABELS} | Passed = ${LABELS} | Failed = 0`;
  assert.equal(standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Result" = '${summary}'`)[0][0], batches.length, "one summary a batch");
  assert.equal(barcodes.filter((r) => r[4] === summary).length, batches.length);
  assert.equal(standIn.sqlite("SELECT COUNT(*) FROM tb_operation_data")[0][0], batches.length, "nothing else in tb_operation_data");
  assert.equal(standIn.sqlite("SELECT COUNT(*) FROM tb_barcode")[0][0], batches.length * (LABELS + 1), "nothing else in tb_barcode");
});

await runSuite(tests, { binary, x11Input: null });
