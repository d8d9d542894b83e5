// Window tests of the Oven (0400) and MBB (0610) pages and the Scan Limit settings column, with
// the SQL Server stand-in seeded with the demo master data and layouts. Drives the station
// program with a quick database watchdog (BRYL_BIN, default build/bryl-station-test-entry)
// through WebKitWebDriver under Xvfb; scripts/suites/window-steps makes the stand-in's test CA
// and trusts it inside its own mount namespace (BRYL_E2E_TLS_DIR). Leaves screenshots of both
// pages with a loaded batch in build/screenshots/. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { repo, runSuite, waitFor } from "./harness.mjs";
import {
  bodyText,
  chipText,
  clickButton,
  dismissAlerts,
  fieldInput,
  inputValue,
  openStep,
  overlayOff,
  screenshot,
  setInput,
  waitAlert,
  waitChip,
} from "./page_actions.mjs";
import { StandIn } from "./standin.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-station-test-entry"));
const invokeTool = path.resolve(process.env.BRYL_INVOKE ?? path.join(path.dirname(binary), "bryl-invoke"));
const shots = path.resolve(process.env.BRYL_SCREENSHOTS ?? path.join(repo, "build", "screenshots"));

const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, ["--seed", path.join(repo, "db", "demo-seed.sql")]);
process.on("exit", () => standIn.end());
const demo = JSON.parse(fs.readFileSync(path.join(repo, "db", "demo-batches.json"), "utf8")).batches;

const tests = [];
const test = (name, fn, needs = null) => tests.push({ name, fn, needs });

const pad = (n) => String(n).padStart(2, "0");
const localStamp = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
const dayFile = (d = new Date()) => `Record_${d.getFullYear()}_${pad(d.getMonth() + 1)}_${pad(d.getDate())}.csv`;
const monthFolder = (harness, d = new Date()) => path.join(harness.programFolder, "BRYL_Records", `${d.getFullYear()}-${pad(d.getMonth() + 1)}`);

async function connect(s) {
  await standIn.start();
  if ((await chipText(s)) !== "Database Online") {
    assert.deepEqual(await s.invoke("save_db_config", { connectionDetail: standIn.detail() }), { ok: null });
    await waitChip(s, "db", "Database Online");
  }
}

let serial = 0;
// A batch written as step 0390 writes it: its database row and its row in today's record file.
async function addBatch(s, base, overrides = {}, { database = true } = {}) {
  const payload = { ...base, "Batch Number": `${base["Batch Number"]}-${++serial}`, ...overrides };
  if (database) assert.deepEqual(await s.invoke("insert_db_from_operation_0390", { payload }), { ok: "success" });
  assert.deepEqual(await s.invoke("insert_file_from_operation_0390", { payload, flag: database ? "db-on" : "db-off" }), { ok: "success" });
  return payload["Batch Number"];
}

async function getData(s, batch) {
  await setInput(s, fieldInput("batchNumber"), batch);
  await clickButton(s, "Get Data");
  await overlayOff(s);
}

async function save(s, operator) {
  if (operator !== undefined) await setInput(s, fieldInput("operateBy"), operator);
  await clickButton(s, "Save");
}

// The batch's cells in the day file as the station wrote them (spreadsheet text form kept).
function fileRow(harness, batch) {
  const text = fs.readFileSync(path.join(monthFolder(harness), dayFile()), "utf8");
  const lines = text.split("\n");
  const header = lines[0].split(",");
  const line = lines.find((l) => l.includes(`""${batch}""`));
  assert.ok(line, `the day file holds ${batch}`);
  // The station's own cells hold no comma, so a split is enough here.
  const cells = line.split(",").map((c) => c.replace(/^"=""(.*)"""$/, "$1"));
  return Object.fromEntries(header.map((name, i) => [name, cells[i]]));
}

const dbRow = async (s, batch) => {
  const answer = await s.invoke("get_data_batch_sn", { value: batch });
  assert.ok(answer.ok?.length === 1, `one database row of ${batch}: ${JSON.stringify(answer)}`);
  return answer.ok[0];
};

test("0400 online: Get Data shows the serial strips, Save stamps the loaded row in the database and the day file", async (s, harness) => {
  await connect(s);
  const batch = await addBatch(s, demo[0]);
  await openStep(s, "0400", "[data-testid=oven-page]");
  await getData(s, batch);
  const start = await s.run("return document.querySelector('[data-testid=start-serial-strip]').innerText");
  const end = await s.run("return document.querySelector('[data-testid=end-serial-strip]').innerText");
  assert.match(start, /Start Serial no\.\s+0001/);
  assert.match(end, /End Serial no\.\s+000A/);
  assert.match(start, /Cover Material Code\s+SC/);
  assert.equal(await s.run("return document.querySelectorAll('[data-testid=batch-rows] tbody tr').length"), 1);
  await setInput(s, fieldInput("operateBy"), "Somchai");
  await screenshot(s, "oven-loaded-en", 1500);
  const before = Date.now();
  await save(s);
  await waitAlert(s, "the success text", "Saving data successfully.");
  await dismissAlerts(s);
  assert.equal(await inputValue(s, fieldInput("batchNumber")), "");
  assert.ok((await bodyText(s)).includes("No data found"));
  const row = await dbRow(s, batch);
  assert.equal(row["Oven Time Out Record By"], "Somchai");
  assert.ok(row["Oven Time Out Record"], "the oven time is stamped in the database");
  const cells = fileRow(harness, batch);
  assert.equal(cells["Oven Time Out Record By"], "Somchai");
  assert.equal(cells["Flag"], "db-on");
  assert.ok(Math.abs(new Date(cells["Oven Time Out Record"].replace(" ", "T")).getTime() - before) < 60000, "the file holds the local time of the save");
});

test("0400: missing fields shake and turn red, and nothing is written", async (s, harness) => {
  await connect(s);
  const batch = await addBatch(s, demo[0]);
  await openStep(s, "0400", "[data-testid=oven-page]");
  await getData(s, batch);
  await setInput(s, fieldInput("batchNumber"), "");
  await clickButton(s, "Save");
  // Save asks the open check first, so the marks come after its answer.
  const marks = () =>
    s.run(
      "return ['batchNumber','operateBy'].map((f) => [document.querySelector(`[data-field=${f}]`).dataset.error, document.querySelector(`[data-field=${f}] input`).className.includes('border-red-500')])",
    );
  await waitFor("both fields marked", async () => JSON.stringify(await marks()) === JSON.stringify([["true", true], ["true", true]]));
  await overlayOff(s);
  assert.equal(fileRow(harness, batch)["Oven Time Out Record By"], "");
  assert.equal((await dbRow(s, batch))["Oven Time Out Record By"], null);
});

test("0400: a Batch Number edited after Get Data makes Save ask for a new load", async (s, harness) => {
  await connect(s);
  const loaded = await addBatch(s, demo[0]);
  const other = await addBatch(s, demo[0]);
  await openStep(s, "0400", "[data-testid=oven-page]");
  await getData(s, loaded);
  await setInput(s, fieldInput("batchNumber"), other);
  await save(s, "Somchai");
  await waitAlert(s, "the refusal", "Press Get Data");
  await dismissAlerts(s);
  for (const batch of [loaded, other]) {
    assert.equal((await dbRow(s, batch))["Oven Time Out Record By"], null, batch);
    assert.equal(fileRow(harness, batch)["Oven Time Out Record By"], "", batch);
  }
});

test("0400: a Save while a day record file cannot be opened for writing shows the open-file text", async (s, harness) => {
  await connect(s);
  const batch = await addBatch(s, demo[0]);
  // A folder under a record file's name cannot be opened for writing, as a file held open by a
  // spreadsheet program cannot on the operator's PC.
  const held = path.join(monthFolder(harness), dayFile().replace(".csv", "__HELD.csv"));
  fs.mkdirSync(held, { recursive: true });
  try {
    assert.deepEqual(await s.invoke("check_file_operation_is_open", { fileName: dayFile() }), { ok: true });
    await openStep(s, "0400", "[data-testid=oven-page]");
    await getData(s, batch);
    await save(s, "Somchai");
    await waitAlert(s, "the open-file text", `The record file 'BRYL_Records/${dayFile()}' is currently open, please close it before scanning.`);
    await dismissAlerts(s);
    assert.equal((await dbRow(s, batch))["Oven Time Out Record By"], null);
  } finally {
    fs.rmSync(held, { recursive: true, force: true });
  }
});

test("0400: Thai text, quotes and blanks in a batch number; an operator name stops at 10 characters", async (s, harness) => {
  await connect(s);
  const batch = await addBatch(s, demo[0], { "Batch Number": `ล็อต "7" A'<b>` });
  await openStep(s, "0400", "[data-testid=oven-page]");
  await getData(s, batch);
  assert.equal(await s.run("return document.querySelectorAll('[data-testid=batch-rows] tbody tr').length"), 1);
  assert.equal(await s.run("return document.querySelector('[data-testid=batch-rows] b')"), null, "texts show as text");
  const { By } = harness.selenium();
  const operator = await s.driver.findElement(By.css(fieldInput("operateBy")));
  await operator.clear();
  await operator.sendKeys("ABCDEFGHIJKLMN");
  assert.equal(await inputValue(s, fieldInput("operateBy")), "ABCDEFGHIJ");
  await save(s);
  await waitAlert(s, "the success text", "Saving data successfully.");
  await dismissAlerts(s);
  assert.equal((await dbRow(s, batch))["Oven Time Out Record By"], "ABCDEFGHIJ");
  const logged = (await s.invoke("read_log_file")).ok.filter((row) => row["Batch Number"] === batch);
  assert.deepEqual(logged.map((row) => [row["Oven Time Out Record By"], row["Flag"]]), [["ABCDEFGHIJ", "db-on"]]);
});

test("0400: a batch without a start code or without a layout for its digit says where Get Data failed", async (s) => {
  await connect(s);
  // Left out of the insert, the column is NULL in the database.
  const noCode = await addBatch(s, demo[0], { "Input 2D Barcode (Start)": undefined });
  const noLayout = await addBatch(s, demo[0], { "Input 2D Barcode (Start)": "TOO-SHORT" });
  await openStep(s, "0400", "[data-testid=oven-page]");
  await getData(s, noCode);
  await waitAlert(s, "the missing start code", 'The batch record has no "Input 2D Barcode (Start)" (Get Data: 2D layout of the batch)');
  await dismissAlerts(s);
  await getData(s, noLayout);
  await waitAlert(s, "the missing layout", "No 2D layout for 9 digits (Get Data: 2D layout of the batch)");
  await dismissAlerts(s);
});

test("0400 offline with the stand-in stopped: the batch comes from the record files and Save writes db-off", async (s, harness) => {
  await connect(s);
  const batch = await addBatch(s, demo[0]);
  await standIn.control("stop");
  try {
    await waitChip(s, "db", "Database Offline");
    await openStep(s, "0400", "[data-testid=oven-page]");
    await getData(s, batch);
    assert.equal(await s.run("return document.querySelectorAll('[data-testid=batch-rows] tbody tr').length"), 1);
    assert.ok((await s.run("return document.querySelector('[data-testid=start-serial-strip]').innerText")).includes("0001"));
    await save(s, "Nok");
    await waitAlert(s, "the success text", "Saving data successfully.");
    await dismissAlerts(s);
    const cells = fileRow(harness, batch);
    assert.equal(cells["Oven Time Out Record By"], "Nok");
    assert.equal(cells["Flag"], "db-off");
  } finally {
    await standIn.control("start");
  }
});

test("0610 online: a batch without a 2D scan is refused; a scanned one is packed with its exposure minutes", async (s, harness) => {
  await connect(s);
  const unscanned = await addBatch(s, demo[1], { "EXP_TIME_Last 2DSCAN": "" });
  const oven = localStamp(new Date(Date.now() - 90 * 60000));
  const batch = await addBatch(s, demo[1], { "Oven Time Out Record": oven, "EXP_TIME_Last 2DSCAN": localStamp(new Date()) });
  await openStep(s, "0610", "[data-testid=mbb-page]");
  await getData(s, unscanned);
  await waitAlert(s, "the 2D scan refusal", 'No "2D Scan Time Record" recorded, please do before.');
  await dismissAlerts(s);
  assert.ok((await bodyText(s)).includes("No data found"));
  await getData(s, batch);
  assert.match(await s.run("return document.querySelector('[data-testid=start-serial-strip]').innerText"), /Start Serial no\.\s+000B/);
  await setInput(s, fieldInput("operateBy"), "Malee");
  await screenshot(s, "mbb-loaded-en", 1500);
  await save(s);
  await waitAlert(s, "the success text", "Saving data successfully.");
  await dismissAlerts(s);
  const row = await dbRow(s, batch);
  assert.equal(row["MBB Packing Time Record By"], "Malee");
  assert.ok(row["MBB Packing Time Record by Serial"], "the packing time is stamped in the database");
  assert.ok(["90", "91"].includes(row["ExposureTime(Minute)_MBB"]), `minutes in the database: ${row["ExposureTime(Minute)_MBB"]}`);
  const cells = fileRow(harness, batch);
  assert.equal(cells["ExposureTime(Minute)_MBB"], row["ExposureTime(Minute)_MBB"]);
  assert.equal(cells["MBB Packing Time Record By"], "Malee");
  assert.equal(cells["Flag"], "db-on");
});

test("0610 offline: the packing is written to the record file with db-off", async (s, harness) => {
  await connect(s);
  const oven = localStamp(new Date(Date.now() - 30 * 60000));
  const batch = await addBatch(s, demo[1], { "Oven Time Out Record": oven });
  await standIn.control("stop");
  try {
    await waitChip(s, "db", "Database Offline");
    await openStep(s, "0610", "[data-testid=mbb-page]");
    await getData(s, batch);
    await save(s, "Malee");
    await waitAlert(s, "the success text", "Saving data successfully.");
    await dismissAlerts(s);
    const cells = fileRow(harness, batch);
    assert.ok(["30", "31"].includes(cells["ExposureTime(Minute)_MBB"]), cells["ExposureTime(Minute)_MBB"]);
    assert.equal(cells["Flag"], "db-off");
  } finally {
    await standIn.control("start");
  }
});

// Another PC's program folder whose Configuration is the same folder as this one's.
function saveFromSecondPc(harness, limits) {
  const other = path.join(harness.home, "other-pc");
  fs.mkdirSync(other, { recursive: true });
  fs.writeFileSync(path.join(other, "bryl"), "");
  const link = path.join(other, "Configuration");
  if (!fs.existsSync(link)) fs.symlinkSync(path.join(harness.programFolder, "Configuration"), link);
  const out = execFileSync(invokeTool, ["save_json_limit_file", JSON.stringify({ filename: "limit.json", payload: limits })], {
    env: { ...harness.env, APPIMAGE: path.join(other, "bryl"), COMPUTERNAME: "PC-SECOND" },
    encoding: "utf8",
  });
  assert.equal(out.trim().split("\n").at(-1), '{"ok":null}');
}

test("the Scan Limit column saves this PC's limits, the page event reaches its listeners, a second PC's entry survives", async (s, harness) => {
  const second = { Angle: { Min: "-3", Max: "3" } };
  saveFromSecondPc(harness, second);
  await s.runAsync(`
    window.__limitEvents = 0;
    const bridge = window.__BRYL__;
    const handler = bridge.transformCallback(() => window.__limitEvents++);
    await bridge.invoke("plugin:event|listen", { event: "scan-limit-changed", target: { kind: "Any" }, handler });`);
  await s.run("document.querySelector('button[aria-label=Settings]').click()");
  const column = "[data-testid=scan-limit-settings]";
  await waitFor("the Scan Limit column", () => s.run(`return !!document.querySelector('${column}')`));
  await overlayOff(s);
  await dismissAlerts(s);
  const pcName = (await s.invoke("get_limit_settings")).ok.pc_name;
  await waitFor("the PC name", async () => (await s.run(`return document.querySelector('${column}').innerText`)).includes(`not configured for this PC (${pcName})`));
  const inputs = `${column} input`;
  await s.run(`document.querySelectorAll('${inputs}')[1].scrollIntoView()`);
  await s.run(
    `const [_, min, max] = document.querySelectorAll('${inputs}');
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     set.call(min, ' 5 '); min.dispatchEvent(new Event('input', { bubbles: true }));
     set.call(max, '45'); max.dispatchEvent(new Event('input', { bubbles: true }));`,
  );
  await clickButton(s, "Save for this PC", column);
  await waitAlert(s, "the saved text", `Scan limit settings saved for ${pcName}.`);
  await dismissAlerts(s);
  assert.equal(await s.run("return window.__limitEvents"), 1);
  assert.ok((await s.run(`return document.querySelector('${column}').innerText`)).includes(`Configured for this PC (${pcName}).`));
  const stored = JSON.parse(fs.readFileSync(path.join(harness.programFolder, "Configuration", "limit.json"), "utf8"));
  assert.deepEqual(stored["PC-SECOND"], second);
  assert.deepEqual(stored[pcName], { Angle: { Min: "5", Max: "45" } });
  assert.deepEqual(await s.invoke("read_json_limit_file", { filename: "limit.json" }), { ok: { Angle: { Min: "5", Max: "45" } } });
  // A file that cannot be parsed is refused, not replaced.
  const file = path.join(harness.programFolder, "Configuration", "limit.json");
  fs.writeFileSync(file, "{ broken");
  await clickButton(s, "Save for this PC", column);
  await waitAlert(s, "the refusal", "JSON error: ");
  await dismissAlerts(s);
  assert.equal(fs.readFileSync(file, "utf8"), "{ broken");
  for (const name of ["../x", "a/b", "C:x", "limit.json:x", "CON"]) {
    const answer = await s.invoke("save_json_limit_file", { filename: name, payload: second });
    assert.equal(answer.err, `Limit file name must be a plain file name: ${name}`, name);
  }
  await s.run("document.querySelector('[data-testid=settings-dialog] button[aria-label=Close]').click()");
});

await runSuite(tests, { binary, x11Input: null });
