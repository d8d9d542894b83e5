// Window tests of the station with its database: a start without any settings file, the database
// chip following the SQL Server stand-in, the query dialog, and the Database and Shared records
// columns of the settings dialog. Drives the station program with a quick database watchdog
// (BRYL_BIN, default build/bryl-station-test-entry) through WebKitWebDriver under Xvfb. The
// stand-in's test CA must be trusted by the process: scripts/suites/window-database makes it and
// trusts it inside its own mount namespace, and names its folder in BRYL_E2E_TLS_DIR.
// The program runs without LOCALAPPDATA, as one started from a desktop entry or a shell.
// Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";
import {
  bodyText,
  chipText,
  clickButton,
  closeSettings,
  dismissAlerts,
  openSettings,
  setInput,
  setLabelled,
  waitChip,
  waitDialog,
  waitText,
} from "./page_actions.mjs";
import { StandIn } from "./standin.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-station-test-entry"));
const x11Input = path.resolve(process.env.BRYL_X11_INPUT ?? path.join(path.dirname(binary), "bryl-x11-input"));
const tlsDir = process.env.BRYL_E2E_TLS_DIR;

// The watchdog of the test program passes every second; a status change shows within a few passes.
const STATUS_WAIT_MS = 45000;

const standIn = new StandIn(tlsDir);
// runSuite leaves through process.exit, which waits for no child.
process.on("exit", () => standIn.end());

const tests = [];
const test = (name, fn, needs = null) => tests.push({ name, fn, needs });

const programLog = (harness) => {
  const file = path.join(harness.programFolder, "log_error.txt");
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
};
const countLines = (text, line) => text.split("\n").filter((l) => l.endsWith(`] ${line}`)).length;

function removeDbSettings(harness) {
  // The suite runs without LOCALAPPDATA, so the local cache is the one in the desktop's data folder.
  for (const folder of [path.join(harness.programFolder, "Configuration"), path.join(harness.env.XDG_DATA_HOME, "BRYL", "Configuration")]) {
    fs.rmSync(path.join(folder, "db.json"), { force: true });
  }
}

// The harness starts the program on empty folders, so this test must stay first.
test("a start without any settings file completes with every chip offline", async (s, harness) => {
  await waitFor("the watchdog's first pass", () => programLog(harness).includes("Could not find db.json beside the program or in the local cache"), STATUS_WAIT_MS);
  await waitFor("the share status", async () => (await s.invoke("check_share_status")).ok?.message === "No shared folder path configured.");
  await waitFor("the home screen", async () => (await bodyText(s)).includes("TRACEABILITY EXPOSURE TIME"));
  assert.equal(await chipText(s, "db"), "Database Offline");
  assert.equal(await chipText(s, "share"), "Share Not Set");
  assert.equal(await chipText(s, "keyence"), null);
  assert.equal(await chipText(s, "plc"), null);
  assert.ok(!(await bodyText(s)).includes("ERROR DB"), "no database alert");
  // The per-PC settings load as not configured, as the settings columns need them.
  for (const command of ["get_plc_config", "get_keyence_config", "get_limit_settings", "get_bartender_config"]) {
    const answer = await s.invoke(command);
    assert.ok(!("err" in answer), `${command}: ${answer.err}`);
  }
  const firstLine = programLog(harness).split("\n")[0];
  assert.match(firstLine, /^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .+\] Connecting database\.\.\.$/);
});

test("with db.json the database chip turns online, and offline after two failed pings", async (s, harness) => {
  await standIn.start();
  assert.deepEqual(await s.invoke("save_db_config", { connectionDetail: standIn.detail() }), { ok: null });
  // The watchdog finds db.json at its next pass without a connection.
  await waitChip(s, "db", "Database Online");
  assert.deepEqual(await s.invoke("check_db_status"), { ok: true });
  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  assert.ok(countLines(programLog(harness), "Database connection lost (Ping failed 2 times).") >= 1, "the loss after the second failed ping is logged");
  assert.deepEqual(await s.invoke("check_db_status"), { ok: false });
  const restored = countLines(programLog(harness), "Database connection restored.");
  await standIn.control("start");
  await waitChip(s, "db", "Database Online");
  assert.ok(countLines(programLog(harness), "Database connection restored.") > restored, "the return is logged");
});

test("the query dialog opens only while the database is online and closes when it goes", async (s) => {
  await standIn.start();
  await waitChip(s, "db", "Database Online");
  // The title bar's Database menu.
  await s.run("document.querySelector('[data-bryl-drag-region] button[aria-haspopup=menu]').click()");
  await waitFor("the Database menu", () => s.run("return !!document.querySelector('[data-bryl-drag-region] [role=menuitem]')"));
  assert.equal(await s.run("return document.querySelector('[data-bryl-drag-region] button[aria-haspopup=menu]').textContent"), "Database");
  assert.equal(await s.run("return document.querySelector('[data-bryl-drag-region] [role=menuitem]').textContent"), "Query / delete records…");
  await s.run("document.querySelector('[data-bryl-drag-region] [role=menuitem]').click()");
  await waitDialog(s, "db-query", true);
  await s.run("document.querySelector('[data-testid=db-query] button[aria-label=Close]').click()");
  await waitDialog(s, "db-query", false);
  // The navigation bar's button.
  await s.run("document.querySelector('button[aria-label=\"Database Query\"]').click()");
  await waitDialog(s, "db-query", true);
  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  await waitDialog(s, "db-query", false);
  // Offline, neither way in is offered.
  assert.equal(await s.run("return document.querySelector('[data-bryl-drag-region] button[aria-haspopup=menu]')"), null);
  assert.equal(await s.run("return document.querySelector('button[aria-label=\"Database Query\"]')"), null);
  await dismissAlerts(s);
});

test("Save & Connect in the Database column connects and writes db.json", async (s, harness) => {
  await standIn.start();
  // Offline and without db.json, the watchdog cannot reconnect by itself: only the column connects.
  await standIn.control("stop");
  await waitChip(s, "db", "Database Offline");
  removeDbSettings(harness);
  await standIn.control("start");
  await openSettings(s);
  await waitText(s, "the column's load", "Could not find db.json beside the program or in the local cache");
  await dismissAlerts(s);
  const form = "[data-testid=db-settings]";
  const detail = standIn.detail();
  await setLabelled(s, form, "Server", detail.server);
  await setInput(s, `${form} input[aria-label=PORT]`, detail.port);
  await setLabelled(s, form, "Username", detail.user);
  await setInput(s, `${form} input[aria-label=Password]`, detail.pass);
  await setLabelled(s, form, "Database", detail.database);
  await clickButton(s, "Save & Connect", form);
  await waitText(s, "the success alert", "Connected successfully", STATUS_WAIT_MS);
  await waitChip(s, "db", "Database Online");
  const file = path.join(harness.programFolder, "Configuration", "db.json");
  const stored = fs.readFileSync(file, "utf8");
  const saved = JSON.parse(stored);
  assert.deepEqual([saved.server, saved.port, saved.user, saved.database], ["localhost", detail.port, "station", "BRYL"]);
  assert.ok(!stored.includes(detail.pass), "db.json keeps the password protected");
  const publicConfig = JSON.parse(await s.run("return localStorage.getItem('db_public_config')"));
  assert.deepEqual(publicConfig, { server: "localhost", port: detail.port, user: "station", database: "BRYL" });
  await closeSettings(s);
});

const recordsForm = "[data-testid=records-settings]";

test("the Shared records column tests and saves a shared folder, keeping this PC's settings", async (s, harness) => {
  // The share carries settings of its own; those this PC already has must stay as they are.
  const share = path.join(harness.home, "share");
  fs.mkdirSync(path.join(share, "Configuration"), { recursive: true });
  const elsewhere = { server: "elsewhere.invalid", port: 1433, user: "other", pass: "other", database: "BRYL" };
  fs.writeFileSync(path.join(share, "Configuration", "db.json"), JSON.stringify(elsewhere, null, 2));
  await standIn.start();
  assert.deepEqual(await s.invoke("save_db_config", { connectionDetail: standIn.detail() }), { ok: null });
  const dbJson = path.join(harness.programFolder, "Configuration", "db.json");
  const ours = fs.readFileSync(dbJson, "utf8");
  await openSettings(s);
  await waitFor("the column's load", () => s.run(`return document.querySelector('${recordsForm}').innerText.includes('This PC')`));
  await dismissAlerts(s);
  await s.run(`document.querySelector('${recordsForm} input[value=shared_folder]').click()`);
  await setInput(s, `${recordsForm} input[aria-label="Shared folder"]`, share);
  await clickButton(s, "Test Connection", recordsForm);
  await waitText(s, "the test's answer", `Shared folder is writable: ${share}`);
  await dismissAlerts(s);
  await clickButton(s, "Save for this PC", recordsForm);
  await waitText(s, "the save's answer", "Share path saved. Configuration files were already on this PC.");
  await waitChip(s, "share", "Share Online");
  const stored = JSON.parse(fs.readFileSync(path.join(harness.programFolder, "Configuration", "records_path.json"), "utf8"));
  assert.deepEqual([stored.shared_path, stored.mode], [share, "shared_folder"]);
  assert.equal(await s.run(`return document.querySelector('${recordsForm} input[aria-label="Shared folder"]').value`), share);
  assert.equal(fs.readFileSync(dbJson, "utf8"), ours);
  await closeSettings(s);
});

// The picker is the toolkit's own dialog in the program, titled after the program.
const pickerTitle = path.basename(binary);
const pickerShown = (harness) => {
  try {
    execFileSync(harness.x11Input, ["shown", pickerTitle], { env: harness.env, stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
};

async function pickFile(s, harness, file) {
  await waitFor("the file picker", () => pickerShown(harness));
  harness.x11("activate", pickerTitle);
  if (file === null) {
    harness.x11("key", "Escape");
  } else {
    harness.x11("key", "l", "Control_L");
    await sleep(300);
    harness.x11("type", file);
    // The location field completes as it is typed; let it settle before confirming.
    await sleep(300);
    harness.x11("key", "Return");
  }
  await waitFor("the file picker closed", () => !pickerShown(harness));
}

test("Import CSV from USB takes the file picked in the native picker; cancelling does nothing", async (s, harness) => {
  const usb = path.join(harness.home, "usb");
  fs.mkdirSync(usb, { recursive: true });
  const source = path.join(usb, "Record_2026_03_04.csv");
  const content = 'Part Name,Batch Number,Created_At,Flag\n"=""P1""","=""B-1""",2026-03-04 08:00:00,"=""db-off"""\n';
  fs.writeFileSync(source, content);
  await openSettings(s);
  await waitFor("the column's load", () => s.run(`return document.querySelector('${recordsForm}').innerText.includes('This PC')`));
  await dismissAlerts(s);
  await waitFor("no alert", () => s.run("return !document.querySelector('[data-testid=alert-backdrop]')"));

  await clickButton(s, "Import CSV from USB", recordsForm);
  await pickFile(s, harness, null);
  await sleep(300);
  assert.equal(await s.run("return document.querySelector('[data-testid=alert-backdrop]')"), null, "no alert after a cancelled pick");
  assert.equal(await s.run("return document.querySelector('[data-testid=busy-overlay]').dataset.open"), "false");

  await clickButton(s, "Import CSV from USB", recordsForm);
  await pickFile(s, harness, source);
  const target = path.join(harness.programFolder, "BRYL_Records", "2026-03", "Record_2026_03_04.csv");
  await waitText(s, "the import's answer", `Copied to ${target}`);
  assert.equal(fs.readFileSync(target, "utf8"), content);
  await closeSettings(s);
}, "import_operation_record_file");

// As a station started from a desktop entry or a shell: no LOCALAPPDATA.
await runSuite(tests, { binary, x11Input, env: { LOCALAPPDATA: undefined } });
