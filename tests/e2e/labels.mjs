// Window tests of label printing: the "BarTender" settings column, the "Format Mapping Setting"
// dialog and the print page with a batch from a record file prepared here (the station runs
// without a database, so it reads the batch, the master data and the 2D layouts from its files).
// BRYL_LABELS_EDITION=linux drives build/bryl, which refuses to print on this edition;
// BRYL_LABELS_EDITION=printing drives build/bryl-print-test-entry, which answers that printing is
// supported, and prints through the label-program stand-in. Screenshots go to build/screenshots/.
// Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repo, runSuite, sleep, START_BOUND_MS, waitFor } from "./harness.mjs";
import { bodyText, clickButton, dismissAlerts, labelledInput, overlayOff, screenshot, setInput } from "./page_actions.mjs";

const edition = process.env.BRYL_LABELS_EDITION ?? "linux";
const printing = edition === "printing";
const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", printing ? "bryl-print-test-entry" : "bryl"));
const standin = path.resolve(process.env.BRYL_LABEL_STANDIN ?? path.join(repo, "build", "tests", "bryl-label-standin"));

const columns = [
  "Part Name", "Part Number", "Factory Code", "Production Order Number", "Batch Number", "Part Number Revision", "Shift",
  "Cover Material Name", "Cover Material Code", "Stamping Date", "Stamping Date Code", "Passivation Date", "Passivation Date Code",
  "Plotting M/C no.", "Plotting M/C no. Code", "Plotting Date", "Plotting Date Code", "Tool no.", "Oven Machine no.", "Re-Oven Baking",
  "2D Barcode Quantity", "Start Serial no.", "Last Serial no.", "Product Quantity", "End Serial no.", "FIPG Material Name",
  "FIPG Material Code", "Prepare 2D Date", "Prepare 2D By", "PSA Supplier", "PSA Supplier Code", "Fiscal WW of FVMI",
  "Aluminum Mill Supplier", "Aluminum Mill Supplier Code", "Reserved for Supplier", "UV Spec", "UV Spec Code", "UV no.",
  "Input 2D Barcode (Start)", "Input 2D Barcode (End)", "Oven Time Out Record", "Oven Time Out Record By", "2D Barcode Reading",
  "EXP_TIME_Last 2DSCAN", "EXP_TIME_Last 2DSCAN By", "ExposureTime(Minute)_2D", "MBB Packing Time Record by Serial",
  "MBB Packing Time Record By", "ExposureTime(Minute)_MBB", "Created_At", "Flag",
];
const partNumber = "PN-DEMO-00000000000001"; // 22 characters: with the shift and the serial, 27
const batch = {
  "Part Name": "Demo Part",
  "Part Number": partNumber,
  "Batch Number": "DEMO-B001",
  Shift: "A",
  "2D Barcode Quantity": "3",
  "Start Serial no.": "00Z9",
  "Last Serial no.": "00Z8",
  "End Serial no.": "00ZB",
  "Input 2D Barcode (Start)": `${partNumber}A00Z9`,
  "Input 2D Barcode (End)": `${partNumber}A00ZB`,
  Flag: "db-off",
};

const csvCell = (value) => (/[",\n\r]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value);
const pad = (n) => String(n).padStart(2, "0");

function prepareStation(harness) {
  const home = harness.home;
  const config = path.join(harness.programFolder, "Configuration");
  fs.mkdirSync(config, { recursive: true });
  const now = new Date();
  const month = path.join(harness.programFolder, "BRYL_Records", `${now.getFullYear()}-${pad(now.getMonth() + 1)}`);
  fs.mkdirSync(month, { recursive: true });
  const row = columns.map((c) => csvCell(batch[c] ? `="${batch[c]}"` : ""));
  fs.writeFileSync(path.join(month, `Record_${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}.csv`), `${columns.join(",")}\n${row.join(",")}\n`);
  fs.writeFileSync(
    path.join(config, "tb_mater_data.json"),
    JSON.stringify([
      { master_id: "3", column_name: "Part Name", cell_value: "Demo Part", row_id: "1" },
      { master_id: "3", column_name: "Matrix Name", cell_value: "B-27", row_id: "1" },
    ]),
  );
  fs.writeFileSync(
    path.join(config, "tb_barcode_matrix.json"),
    JSON.stringify([
      { matrix_name: "A-23", matrix_columns: '{"Part Number","Shift"}', matrix_columns_input: null, matrix_columns_input_type: null },
      { matrix_name: "B-27", matrix_columns: '{"Part Number","Shift",:RUNNING_NUMBER:}', matrix_columns_input: null, matrix_columns_input_type: null },
    ]),
  );
  const formats = path.join(home, "formats");
  fs.mkdirSync(formats, { recursive: true });
  for (const name of ["A-23 Digits-Manual.btw", "B-27 Digits-Manual.btw"]) fs.writeFileSync(path.join(formats, name), "format");
  const program = path.join(home, "Program Files", "bartend");
  fs.mkdirSync(path.dirname(program), { recursive: true });
  fs.copyFileSync(standin, program);
  fs.chmodSync(program, 0o755);
  fs.writeFileSync(path.join(config, "bartender_format_27_digit.csv"), "old");
  // As the configuration copy brings it from another station: shown, not yet saved here.
  fs.writeFileSync(path.join(config, "bartender_config.json"), JSON.stringify({ "BarTender Executable": program, "Folder Label Format": formats }, null, 2));
  return { config, formats, program };
}

let station = null;
const tests = [];
const test = (name, fn) => tests.push({ name, fn });

// Through the page switcher's own page switch, as the 0390 page's "Prepare 2D Barcode" does.
async function openPrintPage(s) {
  await waitFor("the home screen", () => s.run("return !!document.querySelector('[data-page=\"\"] button')"));
  await s.run(
    `let fiber = Object.entries(document.querySelector('[data-page] button')).find(([k]) => k.startsWith('__reactFiber$'))[1];
     while (fiber && !fiber.memoizedProps?.HandlePageSelect) fiber = fiber.return;
     fiber.memoizedProps.HandlePageSelect('0390 : Prepare 2D (Next)');`,
  );
  await waitFor("the print page", () => s.run("return !!document.querySelector('[data-testid=print-page]')"));
  await overlayOff(s);
}

async function loadBatch(s) {
  await setInput(s, await labelledInput(s, "[data-testid=print-form]", "Batch Number"), batch["Batch Number"]);
  await s.run("document.querySelector('[data-testid=print-form]').requestSubmit()");
  await waitFor("the loaded batch", () => s.run("return !!document.querySelector('[data-testid=start-cells]')"));
  await overlayOff(s);
}

async function checkSerial(s, code) {
  const input = await s.run("return document.querySelector('[data-testid=serial-check] input')");
  await setInput(s, input, code);
  await s.run("arguments[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))", input);
}

const startRecords = () =>
  fs.readdirSync(path.dirname(station.program)).filter((name) => name.startsWith("start-")).map((name) => JSON.parse(fs.readFileSync(path.join(path.dirname(station.program), name), "utf8")));

const notConfirmed = "These settings were not saved on this PC (they may have come from another station). Check them and press Save before printing.";

test("the print page shows readiness, loads the demo batch, picks its format and checks serials", async (s, harness) => {
  station = prepareStation(harness);
  await openPrintPage(s);
  const line = (id) => s.run(`return document.querySelector('[data-testid=${id}]')?.innerText.trim() ?? ''`);
  // Both paths exist, but the settings came from another station: not ready until saved here.
  // The folder is checked after the program.
  await waitFor("both checked", async () => /\nOK$/.test(await line("status-folder")));
  const executable = await line("status-executable");
  assert.ok(executable.includes(station.program) && !executable.includes("Path not found"), executable);
  assert.match(executable, /\nNot OK$/);
  assert.equal(await line("print-not-ready"), notConfirmed);
  await loadBatch(s);
  assert.ok((await bodyText(s)).includes("B-27 Digits-Manual.btw"));
  const start = await s.run("return document.querySelector('[data-testid=start-cells]').innerText");
  assert.ok(start.includes(":RUNNING_NUMBER:") && start.includes("00Z9") && start.includes(partNumber));
  assert.ok((await s.run("return document.querySelector('[data-testid=end-cells]').innerText")).includes("00ZB"));
  await checkSerial(s, `${partNumber}A00ZA`);
  await waitFor("the green tick", () => s.run("return !!document.querySelector('[data-testid=serial-ok]')"));
  await checkSerial(s, `${partNumber}A00ZC`);
  await waitFor("the red cross", () => s.run("return !!document.querySelector('[data-testid=serial-bad]')"));
  await checkSerial(s, `${partNumber}A00ZB`);
  await waitFor("the green tick again", () => s.run("return !!document.querySelector('[data-testid=serial-ok]')"));
  await screenshot(s, `print-page-${edition}`);
});

test("the mapping dialog saves a new configuration and then edits it", async (s) => {
  await clickButton(s, ".btw Parameter Setting");
  await waitFor("the mapping dialog", () => s.run("return !!document.querySelector('[data-testid=format-mapping-dialog]')"));
  const dialog = "[data-testid=format-mapping-dialog]";
  const choose = async (name) => {
    await s.run(`document.querySelector('${dialog}').querySelector('button[type=button]:not([aria-label])').click()`);
    await sleep(300);
    await s.run(
      `const item = [...document.querySelectorAll('${dialog} li, ${dialog} [role=option], ${dialog} button')].find((e) => e.textContent.trim() === arguments[0]);
       if (!item) throw new Error('no option ' + arguments[0]); item.click();`,
      name,
    );
    await waitFor("the state badge", () => s.run(`return !!document.querySelector('${dialog} [data-testid=mapping-state]')`));
    await overlayOff(s);
  };
  await choose("B-27 Digits-Manual.btw");
  assert.equal(await s.run(`return document.querySelector('${dialog} [data-testid=mapping-state]').textContent`), "● NEW CONFIGURATION");
  assert.equal(await s.run(`return document.querySelector('${dialog} [data-testid=mapping-file]').textContent`), "B-27 Digits-Manual.json");
  const substrings = await s.run(`return [...document.querySelectorAll('${dialog} input[placeholder="e.g. A1"]')]`);
  assert.equal(substrings.length, 2);
  await setInput(s, substrings[0], "PN");
  await setInput(s, substrings[1], "SHIFT");
  await screenshot(s, `mapping-dialog-new-${edition}`);
  await clickButton(s, "Save Configuration", dialog);
  await waitFor("the saved alert", async () => (await bodyText(s)).includes("Saved Successfully!"));
  await dismissAlerts(s);
  const saved = JSON.parse(fs.readFileSync(path.join(station.config, "B-27 Digits-Manual.json"), "utf8"));
  assert.deepEqual(saved, { ":RUNNING_NUMBER:": ":RUNNING_NUMBER:", "Part Number": "PN", Shift: "SHIFT" });

  // A name that would shift the data-source columns is refused.
  await setInput(s, substrings[1], "SH,IFT");
  await clickButton(s, "Save Configuration", dialog);
  await waitFor("the refusal", async () => (await bodyText(s)).includes('BarTender Substring "SH,IFT" of Shift may hold only letters, digits and "_"'));
  await dismissAlerts(s);
  await clickButton(s, "Cancel", dialog);
  await waitFor("the dialog closed", () => s.run(`return !document.querySelector('${dialog}')`));

  await clickButton(s, ".btw Parameter Setting");
  await waitFor("the mapping dialog again", () => s.run(`return !!document.querySelector('${dialog}')`));
  assert.equal(await s.run(`return !!document.querySelector('${dialog} [data-testid=mapping-state]')`), false, "opens with no format chosen");
  await choose("B-27 Digits-Manual.btw");
  assert.equal(await s.run(`return document.querySelector('${dialog} [data-testid=mapping-state]').textContent`), "● EDITING EXISTING CONFIG");
  assert.deepEqual(await s.run(`return [...document.querySelectorAll('${dialog} input[placeholder="e.g. A1"]')].map((i) => i.value)`), ["PN", "SHIFT"]);
  await screenshot(s, `mapping-dialog-existing-${edition}`);
  await s.run(`document.querySelector('${dialog} button[aria-label=Close]').click()`);
  await waitFor("the dialog closed", () => s.run(`return !document.querySelector('${dialog}')`));
});

if (!printing) {
  test("Print is refused on this edition, nothing written or started, the batch kept", async (s) => {
    await clickButton(s, "Initial Check Printer");
    await waitFor("the refusal", async () => (await bodyText(s)).includes("BarTender label printing is only available on Windows."));
    await dismissAlerts(s);
    assert.equal(fs.readFileSync(path.join(station.config, "bartender_format_27_digit.csv"), "utf8"), "old");
    assert.deepEqual(startRecords(), []);
    assert.ok(await s.run("return !!document.querySelector('[data-testid=start-cells]')"));
  });

  test("the settings dialog has no BarTender column on this edition", async (s) => {
    await s.run("document.querySelector('button[aria-label=Settings]').click()");
    await waitFor("the settings dialog", () => s.run("return !!document.querySelector('[data-testid=settings-dialog]')"));
    await sleep(500);
    assert.equal(await s.run("return !!document.querySelector('[data-testid=bartender-settings]')"), false);
  });
} else {
  test("settings from another station print nothing until they are saved here", async (s) => {
    await clickButton(s, "Initial Check Printer");
    await waitFor("the refusal", async () => (await bodyText(s)).includes("The BarTender settings were not saved on this PC."));
    await dismissAlerts(s);
    assert.equal(fs.readFileSync(path.join(station.config, "bartender_format_27_digit.csv"), "utf8"), "old");
    assert.deepEqual(startRecords(), []);
  });

  test("the BarTender column shows the paths with their marks and Save confirms them", async (s) => {
    await s.run("document.querySelector('button[aria-label=Settings]').click()");
    const column = "[data-testid=bartender-settings]";
    await waitFor("the BarTender column", async () => (await s.run(`return document.querySelector('${column}')?.innerText.trim() ?? ''`)).includes("Configuration ("));
    await overlayOff(s);
    // The folder's check answers after the program's: its mark shows missing until then.
    const marks = () => s.run(`return [...document.querySelectorAll('${column} [data-testid^=path-]')].map((m) => m.dataset.testid)`);
    await waitFor("both paths found", async () => (await marks()).every((m) => m === "path-found")).catch(() => {});
    assert.deepEqual(await marks(), ["path-found", "path-found"]);
    assert.deepEqual(await s.run(`return [...document.querySelectorAll('${column} input')].map((i) => i.value)`), [station.program, station.formats]);
    assert.equal(await s.run(`return [...document.querySelectorAll('${column} button')].filter((b) => b.textContent.trim() === 'Browse').length`), 2);
    assert.ok(await s.run(`return !!document.querySelector('${column} [data-testid=bartender-not-confirmed]')`));
    assert.ok((await s.run(`return document.querySelector('${column} [data-testid=bartender-data-source]').textContent`)).includes(station.config));
    // The other columns load too and, without a db.json, raise an alert over the dialog.
    await waitFor("no alert over the dialog", async () => {
      await dismissAlerts(s);
      return s.run("return !document.querySelector('[data-testid=alert-backdrop]')");
    });
    await screenshot(s, "bartender-column");
    await clickButton(s, "Save", column);
    await waitFor("the saved alert", async () => (await bodyText(s)).includes("BarTender settings saved successfully."));
    await dismissAlerts(s);
    assert.equal(await s.run(`return !!document.querySelector('${column} [data-testid=bartender-not-confirmed]')`), false);
    assert.equal(fs.readFileSync(path.join(station.config, "bartender_config.json"), "utf8"), JSON.stringify({ "BarTender Executable": station.program, "Folder Label Format": station.formats }, null, 2));
    await s.run("document.querySelector('[data-testid=settings-dialog] button[aria-label=Close]').click()");
    await sleep(500);
  });

  test("Print starts the label program with the data source and clears the page", async (s) => {
    await clickButton(s, "Initial Check Printer");
    await waitFor("the page cleared", () => s.run("return !document.querySelector('[data-testid=start-cells]')"), 15000);
    assert.equal(await s.run("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Initial Check Printer')"), false);
    assert.equal(await s.run("return document.querySelector('[data-testid=print-form] input').value"), "");
    const dataSource = path.join(station.config, "bartender_format_27_digit.csv");
    const bytes = `:RUNNING_NUMBER:,PN,SHIFT,:QUANTITY:\n"00Z9","${partNumber}","A","3"`;
    assert.equal(fs.readFileSync(dataSource, "utf8"), bytes);
    await waitFor("the stand-in's record", () => startRecords().length === 1, START_BOUND_MS);
    const [record] = startRecords();
    const windows = (p) => p.replace(/\//g, "\\");
    assert.deepEqual(record.argv, [station.program, `/F="${windows(path.join(station.formats, "B-27 Digits-Manual.btw"))}"`, `/D="${windows(dataSource)}"`]);
    assert.equal(fs.readFileSync(record.given.copy, "utf8"), bytes);
  });
}

await runSuite(tests, { binary });
