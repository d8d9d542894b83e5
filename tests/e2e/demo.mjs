// Window test of the demo line as make run brings it up: the station is started through
// scripts/run itself (the "program" WebKitWebDriver starts), which provisions the demo line into
// BRYL_DEMO_DIR with the settings in this run's own program folder and trusts the demo CA for the
// program alone. It checks the four status chips and takes the demo batch through the line as the
// README's walk tells an operator to: 0400, 0500 with the README's own PLC/reader loop run as
// written, then 0610; and the update offer, which the suite asks for, with its refused apply.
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
  dismissAlerts,
  fieldInput,
  openStep,
  overlayOff,
  setInput,
  setLabelled,
  waitAlert,
} from "./page_actions.mjs";
import { controlOrder } from "./device_standins.mjs";

const binary = path.join(repo, "scripts", "run");
const demoDir = process.env.BRYL_DEMO_DIR;
if (!demoDir || !demoDir.endsWith(`${path.sep}build${path.sep}demo`)) {
  throw new Error("BRYL_DEMO_DIR must name a folder build/demo (scripts/suites/window-demo sets it)");
}
// The README's commands name build/demo, so they run in the folder that holds this one.
const walkFolder = path.dirname(path.dirname(demoDir));
const STATUS_WAIT_MS = 45000;
process.on("exit", () => {
  try {
    execFileSync(path.join(repo, "scripts", "demo-line"), ["stop", demoDir], { stdio: "ignore" });
  } catch {}
});

// One order line to the control port the demo line wrote into `portFile`.
const order = (portFile, line) => controlOrder(Number(fs.readFileSync(path.join(demoDir, portFile), "utf8")), line);
const readerSends = (code) => order("reader-control-port", `send ${code}`);

// The README's demo walk loop: the sh block after the marker line.
function readmeWalk() {
  const text = fs.readFileSync(path.join(repo, "README.md"), "utf8");
  const found = text.match(/^<!-- demo walk -->\n```sh\n([\s\S]*?)^```$/m);
  assert.ok(found, "README.md holds the demo walk: a ```sh block right after the line <!-- demo walk -->");
  return { block: found[1], after: text.slice(found.index + found[0].length) };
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
  assert.equal(fs.readFileSync(path.join(demoDir, "env"), "utf8").trim(), `BRYL_STANDIN_SERIAL_PORTS=${path.join(demoDir, "plc-A")}`);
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

test("0500 loads that batch, and the README's PLC/reader loop run as written gives as many triggers as scans", async (s) => {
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
  const trigger = () => s.run("return document.querySelector('[data-testid=trigger-chip]')?.textContent ?? null");
  await waitFor("the trigger chip at zero", async () => (await trigger()) === "PLC X7Triggers 0 / Scans 0", 15000);

  const { block, after } = readmeWalk();
  execFileSync("bash", ["-c", block], { cwd: walkFolder, stdio: "pipe", timeout: 60000 });
  const rows = async () => Number((await s.run("return document.querySelector('[data-testid=count-total]')?.textContent ?? ''")).replace(/\D/g, ""));
  let sent = 0;
  await waitFor("the loop's codes in the table", async () => {
    const now = await rows();
    const settled = now > 0 && now === sent;
    sent = now;
    return settled;
  }, 15000, 1000);
  assert.ok(sent > 1, `the loop sends more than one code, so that its pulses must add up (rows: ${sent})`);
  const promised = after.match(/Triggers (\d+) \/ Scans (\d+)/);
  if (promised) assert.deepEqual([promised[1], promised[2]], [String(sent), String(sent)], "the count the README promises");
  const agreed = `PLC X7Triggers ${sent} / Scans ${sent}`;
  try {
    await waitFor("a trigger per scan", async () => (await trigger()) === agreed, 15000);
  } catch (error) {
    throw new Error(`${error.message}: chip ${await trigger()}, page ${(await bodyText(s)).replace(/\s+/g, " ")}`);
  }
  // A mismatch would open its question 500 ms after the counts part; it stays until answered.
  await sleep(1500);
  assert.equal(await trigger(), agreed);
  assert.ok(!(await bodyText(s)).includes("PLC trigger check"), "no trigger check question");
  const counts = await s.run("return ['passed', 'failed'].map((k) => document.querySelector(`[data-testid=count-${k}]`).textContent.replace(/\\D/g, ''))");
  assert.deepEqual(counts, [String(sent), "0"], "every demo label passes its checks");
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

test("the install for make run names no wine or MinGW package; the one with the Windows edition does", async () => {
  const list = (...args) => execFileSync(path.join(repo, "scripts", "install-deps"), ["--list", ...args], { encoding: "utf8" }).split("\n");
  const windows = (names) => names.filter((n) => /wine|mingw/i.test(n));
  assert.deepEqual(windows(list()), []);
  assert.deepEqual(windows(list("--windows")), ["g++-mingw-w64-x86-64-posix", "wine", "wine64"]);
});

// scripts/run ends the demo line when the program it started ends; the suite's own exit stops
// whatever a broken run left.
await runSuite(tests, { binary, env: { BRYL_DEMO_DIR: demoDir, BRYL_DEMO_OFFER_UPDATE: "1" } });
