// Window tests of the Prepare 2D page (0390) against the SQL Server stand-in seeded with the demo
// master data and layouts: every field kind and date check, Save online with its rows in
// tb_operation_data and the day file, the serial dialog offline and its Re-connect, an offline
// Save pushed once by the resynchronisation, an online Save whose database insert is refused,
// revise online and offline; screenshots in English and Thai in build/screenshots/. Drives
// build/bryl-station-test-entry (1 s watchdog) through WebKitWebDriver under Xvfb; run it through
// scripts/suites/window-prepare, which trusts the stand-in's test CA. Prints "N passed, N failed".
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";
import {
  alertsText,
  bodyText,
  chooseOption,
  clickButton,
  dismissAlerts,
  fieldInput,
  inputValue,
  openStep,
  pickDay,
  screenshot,
  setInput,
  setLabelled,
  waitAlert,
  waitChip,
} from "./page_actions.mjs";
import { StandIn } from "./standin.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-station-test-entry"));
const x11Input = path.resolve(process.env.BRYL_X11_INPUT ?? path.join(path.dirname(binary), "bryl-x11-input"));
const RESYNC_WAIT_MS = 30000;

const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, { seed: path.join(repo, "db", "demo-seed.sql") });
process.on("exit", () => standIn.end());

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

// A test that failed part-way may leave the stand-in stopped; each test starts it listening.
async function standInListening() {
  await standIn.start();
  if (!(await standIn.control("status")).includes("running")) await standIn.control("start");
}

const pad = (n) => String(n).padStart(2, "0");
const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const now = new Date();
// Days of last month: never after today, always inside the demo fiscal calendar.
const prev = (day) => dayText(new Date(now.getFullYear(), now.getMonth() - 1, day));
const dayFile = (harness) =>
  path.join(harness.programFolder, "BRYL_Records", `${now.getFullYear()}-${pad(now.getMonth() + 1)}`,
    `Record_${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}.csv`);

const FORM = "[data-testid=prepare-form]";
const REVISE = "[data-testid=revise-dialog]";

const setField = (s, scope, field, value) => setInput(s, fieldInput(field, scope), value);
const fieldValue = (s, scope, field) => inputValue(s, fieldInput(field, scope));
const openPreparePage = (s) => openStep(s, "0390", "[data-loaded=true] [data-testid=prepare-form]");

const dayShown = (s, scope, field) => s.run("return document.querySelector(arguments[0]).textContent", `${scope} [data-date-field="${field}"]`);

async function choosePart(s, part) {
  await chooseOption(s, FORM, "Part Name", part);
  await waitFor("the part's number", async () => (await s.run("return document.querySelector('[data-testid=prepare-form]').innerHTML")).includes(`data-digit="${part.slice(-2)}"`));
}

const dbRows = async (s, batch) => {
  const answer = await s.invoke("get_data_batch_sn", { value: batch });
  if (answer.err) throw new Error(answer.err);
  return answer.ok;
};
const fileRow = async (s, batch) => (await s.invoke("get_batch_record_from_file_0390", { batchNumber: batch })).ok?.[0] ?? null;

async function fillHousing23(s, batch) {
  await choosePart(s, "DEMO HOUSING 23");
  for (const [field, value] of [["Production Order Number", "PO-23"], ["Batch Number", batch], ["Shift", "A"], ["Tool no.", "T1"], ["Oven Machine no.", "OV1"], ["2D Barcode Quantity", "7"]]) {
    await setField(s, FORM, field, value);
  }
  await pickDay(s, FORM, "Stamping Date", prev(10));
  await pickDay(s, FORM, "Passivation Date", prev(12));
  await pickDay(s, FORM, "Fiscal WW of FVMI Date", prev(5));
  await setLabelled(s, FORM, "Operate By", "op-23");
}

async function save(s) {
  await clickButton(s, "Save", FORM);
}

const BATCH_36 = `E2E-36-${Date.now() % 100000}`;

test("online: a part's last serial, every field kind and date check, the end serial, and Save into the database and the day file", async (s) => {
  await standInListening();
  assert.deepEqual(await s.invoke("save_db_config", { connectionDetail: standIn.detail() }), { ok: null });
  await waitChip(s, "db", "Database Online");
  await openPreparePage(s);
  await choosePart(s, "DEMO BRACKET 36");
  await waitFor("the start serial", async () => (await fieldValue(s, FORM, "Start Serial no.")) === "0001");
  assert.equal(await fieldValue(s, FORM, "Last Serial no."), "0000");
  assert.equal(await fieldValue(s, FORM, "Start Serial no."), "0001");
  const header = await s.run("return document.querySelector('[data-testid=prepare-form]').innerText");
  assert.ok(header.includes("Part Number") && header.includes("Factory Code"));

  // The date checks, each message in turn; a refused day clears its field and code.
  const checks = [
    ["Stamping Date", prev(10), null],
    ["Passivation Date", prev(5), `❌ Passivation Date (${prev(5)}) < "Stamping Date" (${prev(10)}), please check again.`],
    ["Passivation Date", prev(12), null],
    ["Plotting Date", prev(11), `❌ Plotting Date (${prev(11)}) < "Passivation Date" (${prev(12)}), please check again.`],
    ["Plotting Date", prev(15), null],
    ["Stamping Date", prev(13), `❌ Stamping Date (${prev(13)}) > "Passivation Date" (${prev(12)}), please check again.`],
    ["Passivation Date", prev(16), `❌ Passivation Date (${prev(16)}) > "Plotting Date" (${prev(15)}), please check again.`],
    ["Stamping Date", prev(16), `❌ Stamping Date (${prev(16)}) > "Plotting Date" (${prev(15)}), please check again.`],
    ["Plotting Date", prev(8), null],
    ["Stamping Date", prev(10), `❌ Stamping Date (${prev(10)}) > "Plotting Date" (${prev(8)}), please check again.`],
    ["Stamping Date", prev(3), null],
    ["Plotting Date", prev(2), `❌ Plotting Date (${prev(2)}) < "Stamping Date" (${prev(3)}), please check again.`],
    ["Plotting Date", prev(15), null],
    ["Passivation Date", prev(12), null],
    ["Stamping Date", "2025-03-10", "❌ Stamping Date (2025-03-10) is not in calendar, please check again."],
    ["Stamping Date", prev(10), null],
    ["Fiscal WW of FVMI Date", "2025-03-10", "Date is not in calendar, please check again."],
    ["Fiscal WW of FVMI Date", prev(5), null],
  ];
  for (const [field, day, warning] of checks) {
    await pickDay(s, FORM, field, day);
    if (warning) {
      await waitAlert(s, `the warning for ${field} ${day}`, warning);
      await dismissAlerts(s);
      assert.equal(await dayShown(s, FORM, field), "", `${field} cleared`);
    } else {
      await waitFor(`${field} ${day} taken`, async () => (await dayShown(s, FORM, field)) !== "");
    }
  }
  for (const code of ["Stamping Date Code", "Passivation Date Code", "Plotting Date Code"]) {
    assert.match(await fieldValue(s, FORM, code), /^Y\d\d[1-7]$/, code);
  }
  assert.match(await fieldValue(s, FORM, "Fiscal WW of FVMI"), /^\d\d$/);

  for (const [field, value] of [["Production Order Number", "PO-36"], ["Batch Number", BATCH_36], ["Shift", "B"], ["Plotting M/C no.", "PM-1"],
    ["UV no.", "UV-9"], ["Tool no.", "T3"], ["Oven Machine no.", "OV3"], ["Product Quantity", "50"]]) {
    await setField(s, FORM, field, value);
  }
  await chooseOption(s, FORM, "PSA Supplier", "Demo Adhesives");
  await chooseOption(s, FORM, "UV Spec", "UV standard");
  assert.equal(await fieldValue(s, FORM, "PSA Supplier Code"), "DA");
  assert.equal(await fieldValue(s, FORM, "UV Spec Code"), "UVS");
  for (const bad of ["0", "-3", "2.5", "abc"]) {
    await setField(s, FORM, "2D Barcode Quantity", bad);
    assert.equal(await fieldValue(s, FORM, "End Serial no."), "", `no end for ${bad}`);
  }
  await setLabelled(s, FORM, "Operate By", "op-0390");
  await save(s);
  await waitAlert(s, "the quantity refusal", "2D Barcode Quantity must be a positive whole number.");
  await dismissAlerts(s);
  assert.deepEqual(await dbRows(s, BATCH_36), [], "nothing saved on a refusal");
  await setField(s, FORM, "2D Barcode Quantity", "5");
  assert.equal(await fieldValue(s, FORM, "End Serial no."), "0005");
  await screenshot(s, "prepare-form-en");

  await save(s);
  await waitAlert(s, "the success alert", "Saving data successfully.");
  await dismissAlerts(s);
  const [row] = await dbRows(s, BATCH_36);
  assert.equal(row["Start Serial no."], "0001");
  assert.equal(row["End Serial no."], "0005");
  assert.equal(row["Prepare 2D By"], "op-0390");
  assert.match(row["Prepare 2D Date"], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  const start = row["Input 2D Barcode (Start)"];
  assert.equal(start.length, 36);
  assert.ok(start.startsWith("DM36000003F3C") && start.endsWith("DAUVS0001"), start);
  assert.ok(row["Input 2D Barcode (End)"].endsWith("DAUVS0005"));
  const file = await fileRow(s, BATCH_36);
  assert.equal(file.Flag, "db-on");
  assert.equal(file["Input 2D Barcode (Start)"], start);
  assert.equal(file["Prepare 2D Date"], row["Prepare 2D Date"]);
  assert.equal(await fieldValue(s, FORM, "Batch Number"), "", "the form is emptied");
});

test("the serial dialog offline: chips, Base34 typing, the invalid text, Use this serial, and Re-connect after the stand-in is back", async (s) => {
  await standInListening();
  await waitChip(s, "db", "Database Online");
  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  await openPreparePage(s);
  await chooseOption(s, FORM, "Part Name", "DEMO COVER 27");
  await waitFor("the serial dialog", () => s.run("return !!document.querySelector('[data-testid=serial-dialog]')"));
  const chips = await s.run("return [...document.querySelectorAll('[data-testid=serial-chip]')].map((c) => c.textContent)");
  assert.deepEqual(chips, ["Database offline", "Share not set"]);
  assert.equal(await s.run("return document.querySelector('[data-testid=serial-part]').textContent"), "DEMO COVER 27  (DM27000002)");
  await setInput(s, "[data-testid=serial-input]", "a2io");
  assert.equal(await s.run("return document.querySelector('[data-testid=serial-input]').value"), "A2");
  await clickButton(s, "Use this serial", "[data-testid=serial-dialog]");
  await waitFor("the invalid text", async () => (await s.run("return document.querySelector('[data-testid=serial-error]').textContent")) === "Enter 4 Base34 characters (0-9, A-Z except I and O).");
  await screenshot(s, "serial-dialog-en");
  await setInput(s, "[data-testid=serial-input]", "a2r4");
  await clickButton(s, "Use this serial", "[data-testid=serial-dialog]");
  await waitFor("the dialog closed", () => s.run("return !document.querySelector('[data-testid=serial-dialog]')"));
  assert.equal(await fieldValue(s, FORM, "Last Serial no."), "A2R4");
  assert.equal(await fieldValue(s, FORM, "Start Serial no."), "A2R5");

  await chooseOption(s, FORM, "Part Name", "DEMO COVER 27");
  await waitFor("the serial dialog again", () => s.run("return !!document.querySelector('[data-testid=serial-dialog]')"));
  await clickButton(s, "Re-connect", "[data-testid=serial-dialog]");
  await waitFor("still missing", async () => (await s.run("return document.querySelector('[data-testid=serial-status]')?.textContent ?? ''")).startsWith("Still cannot find the last serial"), 20000);
  await standIn.control("start");
  await clickButton(s, "Re-connect", "[data-testid=serial-dialog]");
  await waitFor("the dialog closed after Re-connect", () => s.run("return !document.querySelector('[data-testid=serial-dialog]')"), 20000);
  assert.equal(await fieldValue(s, FORM, "Start Serial no."), "0001");
  await waitChip(s, "db", "Database Online");
});

test("an offline Save is pushed once by the resynchronisation; a refused insert is kept db-off and carried once", async (s, harness) => {
  await standInListening();
  await waitChip(s, "db", "Database Online");
  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  await openPreparePage(s);
  const offline = `E2E-OFF-${Date.now() % 100000}`;
  await fillHousing23(s, offline);
  await save(s);
  await waitAlert(s, "the offline save", "Saving data successfully.");
  await dismissAlerts(s);
  assert.equal((await fileRow(s, offline)).Flag, "db-off");
  await standIn.control("start");
  await waitChip(s, "db", "Database Online");
  await waitFor("the batch pushed", async () => (await dbRows(s, offline)).length === 1 && (await fileRow(s, offline)).Flag === "db-on", RESYNC_WAIT_MS);

  const refused = `E2E-REF-${Date.now() % 100000}`;
  await fillHousing23(s, refused);
  await standIn.control("set refuse-inserts 1");
  await save(s);
  await waitAlert(s, "the operator told", "will be sent to the database by the resynchronisation");
  assert.ok((await alertsText(s)).includes("INSERT permission was denied"));
  await dismissAlerts(s);
  assert.equal((await fileRow(s, refused)).Flag, "db-off");
  assert.deepEqual(await dbRows(s, refused), []);
  assert.equal((await s.invoke("reconnect_db")).err, undefined);
  await waitFor("the refused batch pushed", async () => (await dbRows(s, refused)).length === 1 && (await fileRow(s, refused)).Flag === "db-on", RESYNC_WAIT_MS);
  await sleep(3000);
  assert.equal((await dbRows(s, offline)).length, 1, "pushed once");
  assert.equal((await dbRows(s, refused)).length, 1, "pushed once");
  const lines = fs.readFileSync(dayFile(harness), "utf8").split("\n").filter((l) => l.includes(refused));
  assert.equal(lines.length, 1);
});

// The busy overlay dims only a slow save, but catches the pointer from the click on.
test("a double click on Save saves the batch once", async (s, harness) => {
  await standInListening();
  await waitChip(s, "db", "Database Online");
  await openPreparePage(s);
  const batch = `E2E-DBL-${Date.now() % 100000}`;
  await fillHousing23(s, batch);
  const button = await s.run("return [...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === 'Save')", `${FORM} button`);
  // A slow database keeps the save running when the second click comes.
  await standIn.control("set slow-ms 300");
  try {
    await s.driver.actions({ async: true }).doubleClick(button).perform();
    await waitAlert(s, "the save", "Saving data successfully.", 30000);
  } finally {
    await standIn.control("set slow-ms 0");
  }
  await sleep(1000);
  assert.equal(await s.run("return document.querySelectorAll('[aria-labelledby=alert-title]').length"), 1, await alertsText(s));
  await dismissAlerts(s);
  assert.equal((await dbRows(s, batch)).length, 1);
  assert.equal(fs.readFileSync(dayFile(harness), "utf8").split("\n").filter((l) => l.includes(batch)).length, 1);
});

// "Fiscal WW of FVMI Date" lives in the form only: a revise asks for it again.
async function loadRevise(s, batch) {
  await clickButton(s, "Revise Data", FORM);
  await waitFor("the revise dialog", () => s.run("return !!document.querySelector(arguments[0])", REVISE));
  await setInput(s, `${REVISE} [data-testid=revise-batch] input`, batch);
  await clickButton(s, "Load", REVISE);
  await waitFor("the loaded batch", async () => (await fieldValue(s, REVISE, "Batch Number")) === batch.trim(), 15000);
  assert.equal(await dayShown(s, REVISE, "Fiscal WW of FVMI Date"), "");
  await pickDay(s, REVISE, "Fiscal WW of FVMI Date", prev(5));
}

test("revise online and offline: loaded values, read-only fields, the record file kept in step, no id offline", async (s) => {
  await standInListening();
  await waitChip(s, "db", "Database Online");
  await openPreparePage(s);
  await loadRevise(s, `  ${BATCH_36} `);
  assert.equal(await fieldValue(s, REVISE, "Shift"), "B");
  assert.equal(await fieldValue(s, REVISE, "2D Barcode Quantity"), "5");
  assert.equal(await s.run("return document.querySelector(arguments[0]).readOnly", `${REVISE} [data-field="2D Barcode Quantity"] input`), true);
  assert.equal(await s.run("return document.querySelector(arguments[0]).readOnly", `${REVISE} [data-field="Batch Number"] input`), true);
  const months = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
  const [y, m, d] = prev(10).split("-");
  assert.equal(await dayShown(s, REVISE, "Stamping Date"), `${d} ${months[Number(m) - 1]} ${y}`);
  const text = await s.run("return document.querySelector(arguments[0]).innerText", REVISE);
  assert.ok(text.includes("Revise Recorded Data") && text.includes("2D Barcode Quantity cannot be changed."));
  await screenshot(s, "revise-dialog-en");
  await setField(s, REVISE, "Shift", "N");
  await clickButton(s, "Update", REVISE);
  await waitAlert(s, "the online update", "Updated data successfully.");
  await dismissAlerts(s);
  assert.equal((await dbRows(s, BATCH_36))[0].Shift, "N");
  const file = await fileRow(s, BATCH_36);
  assert.deepEqual([file.Shift, file.Flag], ["N", "db-on"]);

  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  await loadRevise(s, BATCH_36);
  await setField(s, REVISE, "Shift", "M");
  await clickButton(s, "Update", REVISE);
  await waitAlert(s, "the offline update", "Updated data successfully.");
  await dismissAlerts(s);
  assert.deepEqual([(await fileRow(s, BATCH_36)).Shift, (await fileRow(s, BATCH_36)).Flag], ["M", "db-off"]);

  await loadRevise(s, BATCH_36);
  await standIn.control("start");
  await waitChip(s, "db", "Database Online");
  await clickButton(s, "Update", REVISE);
  await waitAlert(s, "no id", "Cannot update: record ID not found.");
  await dismissAlerts(s);
  await clickButton(s, "Cancel Revise", REVISE);
  await waitFor("the revised row pushed", async () => (await dbRows(s, BATCH_36))[0]?.Shift === "M", RESYNC_WAIT_MS);
  assert.equal((await dbRows(s, BATCH_36)).length, 1, "updated, not inserted again");
});

test("Thai screenshots of the filled form, the serial dialog and the revise dialog", async (s) => {
  await standInListening();
  await clickButton(s, "TH");
  await waitFor("Thai texts", async () => (await bodyText(s)).includes("ฐานข้อมูล"));
  await standIn.control("stop");
  await waitChip(s, "db", "ฐานข้อมูลออฟไลน์");
  await openPreparePage(s);
  await chooseOption(s, FORM, "Part Name", "DEMO COVER 27");
  await waitFor("the serial dialog", () => s.run("return !!document.querySelector('[data-testid=serial-dialog]')"));
  await setInput(s, "[data-testid=serial-input]", "A2R4");
  await screenshot(s, "serial-dialog-th");
  await clickButton(s, "ใช้ serial นี้", "[data-testid=serial-dialog]");
  await waitFor("the dialog closed", () => s.run("return !document.querySelector('[data-testid=serial-dialog]')"));
  for (const [field, value] of [["Production Order Number", "PO-27"], ["Batch Number", "E2E-TH"], ["Shift", "C"], ["2D Barcode Quantity", "12"]]) {
    await setField(s, FORM, field, value);
  }
  await chooseOption(s, FORM, "Cover Material Name", "Steel cover");
  await pickDay(s, FORM, "Stamping Date", prev(10));
  await setLabelled(s, FORM, "Operate By", "op-th");
  await screenshot(s, "prepare-form-th");
  await loadRevise(s, BATCH_36);
  await screenshot(s, "revise-dialog-th");
  await clickButton(s, "Cancel Revise", REVISE);
  await clickButton(s, "EN");
  await standIn.control("start");
});

await runSuite(tests, { binary, x11Input });
