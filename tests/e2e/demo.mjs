// Window test of the demo line that scripts/run starts on a workbench without settings: the line
// is provisioned by scripts/demo-line into BRYL_DEMO_DIR, with the settings written into this
// run's own program folder, and the station program (BRYL_BIN, default build/bryl, the program
// make run starts) is driven through WebKitWebDriver under Xvfb. It checks the four status chips
// and takes the demo batch through the line as the README tells an operator to: 0400, 0500 with
// codes from the code-reader stand-in and trigger pulses from the PLC stand-in, then 0610; and
// the update offer of the demo's update server, whose unsigned release an apply refuses.
// scripts/suites/window-demo trusts the demo CA in its own mount namespace. Prints
// "N passed, N failed" last.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";
import {
  bodyText,
  chipText,
  clickButton,
  dismissAlerts,
  fieldInput,
  openStep,
  overlayOff,
  setInput,
  setLabelled,
  waitAlert,
} from "./page_actions.mjs";
import { controlOrder } from "./device_standins.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));
const demoDir = process.env.BRYL_DEMO_DIR;
if (!demoDir) throw new Error("BRYL_DEMO_DIR must name the demo line's folder (scripts/suites/window-demo sets it)");
const STATUS_WAIT_MS = 45000;
const demoLine = path.join(repo, "scripts", "demo-line");

// The driver starts the program with the environment it was given at its own start, before the
// line is provisioned; this is the variable FOLDER/env names (checked below).
process.env.BRYL_STANDIN_SERIAL_PORTS = path.join(demoDir, "plc-A");
process.on("exit", () => {
  try {
    execFileSync(demoLine, ["stop", demoDir], { stdio: "ignore" });
  } catch {}
});

function provision(harness) {
  try {
    const out = execFileSync(demoLine, ["start", demoDir], { env: harness.env, cwd: repo, encoding: "utf8", stdio: "pipe" });
    for (const line of out.trim().split("\n")) console.log(`# ${line}`);
  } catch (error) {
    throw new Error(`scripts/demo-line start failed: ${error.stderr || error.message}`);
  }
}

// One order line to the control port the demo line wrote into `portFile`.
const order = (portFile, line) => controlOrder(Number(fs.readFileSync(path.join(demoDir, portFile), "utf8")), line);
const readerSends = (code) => order("reader-control-port", `send ${code}`);
// One pulse on the trigger input whose levels each last two reads of the station, so that a
// loaded machine's late poll cannot miss it; the next one waits until it has been played.
async function plcPulse() {
  assert.equal(await order("plc-control", "train X 7 1 2"), "ok");
  await waitFor("the pulse played", async () => (await order("plc-control", "train?")) === "0", 10000);
}

const demo = JSON.parse(fs.readFileSync(path.join(repo, "db", "demo-batches.json"), "utf8")).batches;
const ovenBatch = demo.find((b) => !b["Oven Time Out Record"]);
const mbbBatch = demo.find((b) => b["EXP_TIME_Last 2DSCAN"]);
// The labels' serials count in Base34: digits and capitals without I and O.
const BASE34 = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
const base34 = (n) => Array.from({ length: 4 }, (_, i) => BASE34[Math.floor(n / 34 ** (3 - i)) % 34]).join("");
const codesOf = (batch) => {
  const start = batch["Input 2D Barcode (Start)"];
  const first = [...batch["Start Serial no."]].reduce((n, c) => n * 34 + BASE34.indexOf(c), 0);
  return Array.from({ length: Number(batch["2D Barcode Quantity"]) }, (_, i) => start.slice(0, -4) + base34(first + i));
};

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test("the demo line is provisioned with every setting the station reads", async (s, harness) => {
  const config = path.join(harness.programFolder, "Configuration");
  for (const name of ["db.json", "records_path.json", "keyence_ip.json", "plc_config.json"]) {
    assert.ok(fs.existsSync(path.join(config, name)), `${name} beside the program`);
  }
  assert.equal(fs.readFileSync(path.join(demoDir, "env"), "utf8").trim(), `BRYL_STANDIN_SERIAL_PORTS=${process.env.BRYL_STANDIN_SERIAL_PORTS}`);
  assert.deepEqual((await s.invoke("check_share_status")).ok, {
    configured: true,
    online: true,
    path: path.join(demoDir, "share"),
    message: "Shared folder is reachable.",
  });
});

test("all four status chips read online", async (s) => {
  const expected = { db: "Database Online", share: "Share Online", keyence: "Keyence Online", plc: "PLC Online" };
  const shown = async () => Object.fromEntries(await Promise.all(Object.keys(expected).map(async (k) => [k, await chipText(s, k)])));
  try {
    await waitFor("the four chips online", async () => JSON.stringify(await shown()) === JSON.stringify(expected), STATUS_WAIT_MS);
  } catch {
    assert.deepEqual(await shown(), expected);
  }
});

test("0390 lists the demo parts", async (s) => {
  await openStep(s, "0390", "[data-loaded=true] [data-testid=prepare-form]");
  const parts = await s.run(
    `const label = [...document.querySelectorAll('[data-testid=prepare-form] div')]
       .find((d) => d.textContent === 'Part Name' && d.nextElementSibling?.querySelector('[role=menu]'));
     return [...label.nextElementSibling.querySelectorAll('[role=menuitem]')].map((i) => i.textContent);`,
  );
  for (const part of ["DEMO BRACKET 36", "DEMO COVER 27", "DEMO HOUSING 23"]) assert.ok(parts.includes(part), `${part} among ${parts}`);
});

test("0400 loads the demo batch from the oven and stamps its time-out", async (s) => {
  await openStep(s, "0400", "[data-testid=oven-page]");
  await setInput(s, fieldInput("batchNumber"), ovenBatch["Batch Number"]);
  await clickButton(s, "Get Data");
  await overlayOff(s);
  assert.match(await s.run("return document.querySelector('[data-testid=start-serial-strip]').innerText"), /0001/);
  await setInput(s, fieldInput("operateBy"), "demo");
  await clickButton(s, "Save");
  await waitAlert(s, "the saved text", "Saving data successfully.", STATUS_WAIT_MS);
  await dismissAlerts(s);
});

test("0500 loads that batch and takes every label from the code reader with one trigger pulse each", async (s) => {
  await openStep(s, "0500", "[data-testid=scan-page]");
  // The page restarts the reader's listener when it opens; a line sent earlier reaches nobody.
  await waitFor("the reader's listener", async () => {
    await readerSends("PROBE");
    await sleep(300);
    return (await s.run("return document.querySelector('[data-testid=scan-input]').value")) === "PROBE";
  }, STATUS_WAIT_MS);
  await setLabelled(s, "[data-testid=scan-page]", "Batch Number", ovenBatch["Batch Number"]);
  await clickButton(s, "Get Data");
  await waitFor("the batch loaded", () => s.run("return !!document.querySelector('[data-testid=segment-strip]')"), 15000);
  const codes = codesOf(ovenBatch);
  for (const code of codes) {
    await plcPulse();
    await readerSends(code);
  }
  const trigger = () => s.run("return document.querySelector('[data-testid=trigger-chip]')?.textContent ?? null");
  try {
    await waitFor("a pulse and a row per label", async () => (await trigger()) === `PLC X7Triggers ${codes.length} / Scans ${codes.length}`, 15000);
  } catch (error) {
    throw new Error(`${error.message}: chip ${await trigger()}, page ${(await bodyText(s)).replace(/\s+/g, " ")}`);
  }
  const counts = await s.run("return ['passed', 'failed'].map((k) => document.querySelector(`[data-testid=count-${k}]`).textContent.replace(/\\D/g, ''))");
  assert.deepEqual(counts, [String(codes.length), "0"], "every demo label passes its checks");
  await setLabelled(s, "[data-testid=scan-page]", "Operate By", "demo");
  await clickButton(s, "Save Data");
  await waitFor("the saved text", async () => (await bodyText(s)).includes("Saving data successfully."), STATUS_WAIT_MS);
  await dismissAlerts(s);
});

test("0610 packs the scanned batch with its exposure minutes in the database and the shared day file, and loads the one waiting for its bag", async (s) => {
  await openStep(s, "0610", "[data-testid=mbb-page]");
  await setInput(s, fieldInput("batchNumber"), ovenBatch["Batch Number"]);
  await clickButton(s, "Get Data");
  await overlayOff(s);
  await setInput(s, fieldInput("operateBy"), "demo");
  await clickButton(s, "Save");
  await waitAlert(s, "the saved text", "Saving data successfully.", STATUS_WAIT_MS);
  await dismissAlerts(s);
  const [row] = (await s.invoke("get_data_batch_sn", { value: ovenBatch["Batch Number"] })).ok;
  assert.match(row["ExposureTime(Minute)_MBB"], /^\d+$/, "the exposure minutes are stamped");
  // The day file is the shared records folder's.
  const now = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  const month = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
  const day = `Record_${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}.csv`;
  const [header, ...lines] = fs.readFileSync(path.join(demoDir, "share", "BRYL_Records", month, day), "utf8").split("\n");
  // The station's own cells hold no comma, so a split is enough here.
  const cells = (line) => line.split(",").map((c) => c.replace(/^"=""(.*)"""$/, "$1").replace(/^"(.*)"$/, "$1"));
  const values = cells(lines.find((l) => l.includes(ovenBatch["Batch Number"])));
  const fileRow = Object.fromEntries(cells(header).map((name, i) => [name, values[i]]));
  assert.equal(fileRow["ExposureTime(Minute)_MBB"], row["ExposureTime(Minute)_MBB"]);

  await setInput(s, fieldInput("batchNumber"), mbbBatch["Batch Number"]);
  await clickButton(s, "Get Data");
  await overlayOff(s);
  assert.match(await s.run("return document.querySelector('[data-testid=start-serial-strip]').innerText"), /000B/);
});

test("the title bar offers the update server's newer release, and an apply refuses it unsigned", async (s) => {
  const { version } = JSON.parse(fs.readFileSync(path.join(demoDir, "update", "BRYL", "version.json"), "utf8"));
  const offer = `Update to v${version}`;
  const offered = () => s.run("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === arguments[0])", offer);
  // The page checks every 10 s.
  await waitFor("the update offer", offered, STATUS_WAIT_MS);
  await clickButton(s, offer);
  await waitAlert(s, "the refusal", "The downloaded file failed verification (the release carries no signature) and was deleted.", STATUS_WAIT_MS);
  await dismissAlerts(s);
});

await runSuite(tests, { binary, prepare: provision });
