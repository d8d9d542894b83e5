// One batch of 200 labels on the 2D scan page in the real window under Xvfb, against the SQL
// Server stand-in and the code-reader stand-in, with "Auto Load" on (each scan stored in the
// database and the day files as it comes):
//   the time from the first scan sent to the saved batch ("Save Data"'s success text), median of
//   the batches, with its parts (all rows shown, all rows stored), beside the same
//   stores called from the page without the page (the four commands a scan, then the summary);
//   the resident memory (RSS and PSS) of the station, its WebKitWebProcess and its
//   WebKitNetworkProcess at rest and after 10 batches, beside a bare WebKitGTK window
//   (bryl-bare-window) at rest, measured in the same run.
// No PLC: the trigger pulses would time the stand-in's serial line, not the station. Run through
// bench/window/run-line-bench, which trusts the SQL stand-in's test CA. Prints the figures and
// asserts nothing; exits with 1 when the run could not be taken whole.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { readerOrders } from "../../tests/e2e/device_standins.mjs";
import { StandIn } from "../../tests/e2e/standin.mjs";
import { median } from "./figures.mjs";
import { descendants, killTree } from "./processes.mjs";
import { operationRecordFile, operationSeed, scanBatch } from "../../tests/e2e/scan_batch.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const binary = path.join(dir, "bryl-station-test-entry");
const bare = path.join(dir, "bryl-bare-window");
const readerProgram = path.join(dir, "tests", "bryl-keyence-standin");
const LABELS = Number(process.env.BRYL_BENCH_LABELS ?? 200);
const BATCHES = Number(process.env.BRYL_BENCH_BATCHES ?? 10);
const TIMED = Number(process.env.BRYL_BENCH_TIMED ?? BATCHES);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-line-bench-"));
const now = new Date();
const batches = Array.from({ length: BATCHES + 1 }, (_, i) => scanBatch(`BENCH-LINE-${i + 1}`, now, 30, LABELS));
const seed = path.join(work, "seed.sql");
fs.writeFileSync(seed, fs.readFileSync(path.join(repo, "db", "demo-seed.sql"), "utf8") + "\n" + operationSeed(batches));
const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, ["--seed", seed]);
const reader = spawn(readerProgram, ["--port-file", path.join(work, "port"), "--control-port-file", path.join(work, "control")], { stdio: "ignore" });
const harness = new Harness({ binary, x11Input: "" });
process.on("exit", () => {
  reader.kill();
  standIn.end();
  fs.rmSync(work, { recursive: true, force: true });
});
await waitFor("the code-reader stand-in", () => fs.existsSync(path.join(work, "control")), 5000);
const readerPort = Number(fs.readFileSync(path.join(work, "port"), "utf8"));
const control = Number(fs.readFileSync(path.join(work, "control"), "utf8"));

// RSS and PSS in KiB of each process under `root` whose name is one of the window's three.
function memory(root, programName) {
  const out = {};
  for (const pid of descendants(root)) {
    let name;
    try {
      name = fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      continue;
    }
    const kind = name.startsWith("WebKitWebProces") ? "web" : name.startsWith("WebKitNetworkP") ? "network" : programName.startsWith(name) ? "program" : null;
    if (!kind) continue;
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const rss = Number(status.match(/^VmRSS:\s+(\d+) kB/m)?.[1] ?? 0);
      const pss = Number(rollup.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? NaN);
      out[kind] = { rss: (out[kind]?.rss ?? 0) + rss, pss: (out[kind]?.pss ?? 0) + pss };
    } catch {}
  }
  return out;
}

const mib = (kib) => (kib / 1024).toFixed(1);
function printMemory(what, m) {
  const parts = ["program", "web", "network"].map((k) => `${k} RSS ${mib(m[k]?.rss ?? 0)} / PSS ${mib(m[k]?.pss ?? 0)} MiB`);
  const rss = Object.values(m).reduce((a, v) => a + v.rss, 0);
  const pss = Object.values(m).reduce((a, v) => a + v.pss, 0);
  console.log(`${what}: total RSS ${mib(rss)} MiB, PSS ${mib(pss)} MiB (${parts.join("; ")})`);
}

async function bareAtRest(env) {
  const child = spawn(bare, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  try {
    await waitFor("the bare window", () => output.includes("ready"), 30000);
    await sleep(5000);
    return memory(child.pid, path.basename(bare));
  } finally {
    killTree(child.pid);
    await sleep(300);
  }
}

const clickButton = (s, label) =>
  s.run(
    `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    label,
  );
const setLabelled = (s, label, value) =>
  s.run(
    `const div = [...document.querySelectorAll('[data-testid=scan-page] div')]
       .find((d) => d.textContent.replace('*', '') === arguments[0] && d.nextElementSibling?.tagName === 'INPUT');
     const input = div.nextElementSibling;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    label,
    value,
  );

// No script of this driver stays in the page for longer than one call: the session's script
// time-out (15 s) would end a wait that a loaded machine or a long loop stretches past it. The
// page notes the epoch ms at which `check` first holds, from a mutation observer, and the
// driver polls for that note with its own bound; the poll's period does not enter the figure.
const marks = "(window.__lineBench ??= {})";
const watch = (s, name, check) =>
  s.run(
    `const marks = ${marks};
     delete marks[arguments[0]];
     const check = () => { ${check} };
     if (check()) { marks[arguments[0]] = Date.now(); return; }
     const observer = new MutationObserver(() => {
       if (check()) { observer.disconnect(); marks[arguments[0]] = Date.now(); }
     });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true });`,
    name,
  );
const marked = (s, name, what, timeoutMs) =>
  waitFor(what, () => s.run(`return ${marks}[arguments[0]] ?? null`, name), timeoutMs, 250);
const allRowsShown = `return Number((document.querySelector('[data-testid=count-total]')?.textContent ?? '').replace(/\\D/g, '') || 0) >= ${LABELS};`;
const savedShown = "return document.body.innerText.includes('Saving data successfully.');";

const inDatabase = (batch) => standIn.sqlite(`SELECT COUNT(*) FROM tb_barcode WHERE "Batch no." = '${batch.number}'`)[0][0];
// The page stores a row in tb_barcode and then in the day's barcode file, one row after the
// other, so the file's rows of the batch say how far both are. Read straight from the file:
// a query through the stand-in's database starts a Python process that takes most of a second,
// which would hold the click on "Save Data" back by that much.
const barcodeFile = (batch) => path.join(harness.programFolder, "BRYL_Barcode_Records", batch.month, batch.fileName);
function inBarcodeFile(batch) {
  try {
    return fs.readFileSync(barcodeFile(batch), "utf8").split("\n").filter((line) => line.startsWith(`${batch.number},`)).length;
  } catch {
    return 0;
  }
}

async function runBatch(s, batch) {
  await setLabelled(s, "Batch Number", batch.number);
  await clickButton(s, "Get Data");
  await waitFor(`${batch.number} loaded`, () => s.run("return !!document.querySelector('[data-testid=segment-strip]')"), 20000);
  await sleep(500);
  await watch(s, "rows", allRowsShown);
  const begin = Date.now();
  await readerOrders(control, Array.from({ length: LABELS }, (_, i) => `send ${batch.code(i + 1)}`));
  const rowsAt = await marked(s, "rows", `all ${LABELS} rows of ${batch.number} shown`, 120000);
  await waitFor(`every scan of ${batch.number} stored`, () => inBarcodeFile(batch) >= LABELS, 120000, 20);
  const storedAt = Date.now();
  await setLabelled(s, "Operate By", "bench");
  await watch(s, "saved", savedShown);
  await clickButton(s, "Save Data");
  const savedAt = await marked(s, "saved", `${batch.number} saved`, 60000);
  await s.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
  const rows = inDatabase(batch);
  if (rows !== LABELS) throw new Error(`${batch.number} has ${rows} rows in tb_barcode, not ${LABELS}`);
  await waitFor("the success text gone", () => s.run("return !document.body.innerText.includes('Saving data successfully.')"), 10000);
  return { rows: rowsAt - begin, stored: storedAt - begin, saved: savedAt - begin };
}

// The same stores as the page makes them for one batch, called from the page in one loop; the
// loop is started in the page and its time noted there, as the marks above.
async function storesAlone(s, batch, id) {
  await s.run(
    `const [batch, codes, id, fileName] = arguments;
     const marks = ${marks};
     delete marks.alone;
     const invoke = window.__BRYL__.invoke;
     const expect = async (call) => {
       const answer = await call;
       if (answer !== 'success') throw new Error(String(answer));
     };
     (async () => {
       const t0 = performance.now();
       for (const code of codes) {
         const time = new Date().toISOString().slice(0, 19).replace('T', ' ');
         const data = [[batch, code, id, time, 'PASS']];
         await expect(invoke('insert_barcode_reading_0500', { data }));
         await expect(invoke('insert_barcode_file_from_operation_0500', { data, flag: 'db-on' }));
         const values = { value1: code, value2: time, value3: 'bench', value4: '30' };
         await expect(invoke('update_db_from_operation_0500', { id, ...values }));
         await expect(invoke('update_file_from_operation_0500', { fileName, batchNumber: batch, flag: 'db-on', ...values }));
       }
       const summary = [['', '', id, '', 'Total = ${LABELS} | Passed = ${LABELS} | Failed = 0']];
       await expect(invoke('insert_barcode_reading_0500', { data: summary }));
       await expect(invoke('insert_barcode_file_from_operation_0500', { data: summary, flag: 'db-on' }));
       return performance.now() - t0;
     })().then((ms) => (marks.alone = { ms }), (e) => (marks.alone = { thrown: String(e) }));`,
    batch.number,
    Array.from({ length: LABELS }, (_, i) => batch.code(i + 1)),
    String(id),
    batch.fileName,
  );
  const result = await marked(s, "alone", `the stores of ${batch.number} called alone`, 600000);
  if (result.thrown) throw new Error(`the stores called alone failed: ${result.thrown}`);
  return result.ms;
}

try {
  await standIn.start();
  await harness.start();
  const bareRest = await bareAtRest(harness.env);
  const s = await harness.session();
  await s.invoke("save_db_config", { connectionDetail: standIn.detail() });
  await s.invoke("save_keyence_config", { config: { ip: "127.0.0.1", port: readerPort } });
  const records = path.join(harness.programFolder, "BRYL_Records", batches[0].month);
  fs.mkdirSync(records, { recursive: true });
  fs.writeFileSync(path.join(records, batches[0].fileName), operationRecordFile(batches));
  await waitFor("the database online", async () => (await s.invoke("check_db_status")).ok === true, 30000);
  // The program is the driver's child; the window's two WebKit processes are the program's.
  const driverPid = harness.children.find((c) => c.spawnfile === "WebKitWebDriver").pid;
  await s.run("[...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('0500')).click()");
  await waitFor("the scan page", () => s.run("return !!document.querySelector('[data-testid=scan-page]')"));
  await waitFor("the reader's listener", async () => (await s.invoke("is_keyence_connected")).ok === true, 20000);
  await sleep(5000);
  const stationRest = memory(driverPid, path.basename(binary));

  const figures = [];
  for (let i = 0; i < BATCHES; i++) {
    const f = await runBatch(s, batches[i]);
    figures.push(f);
    const web = memory(driverPid, path.basename(binary)).web;
    console.log(`# batch ${i + 1}: rows shown ${f.rows} ms, stored ${f.stored} ms, saved ${f.saved} ms; web process PSS ${mib(web?.pss ?? 0)} MiB`);
  }
  await sleep(5000);
  const stationAfter = memory(driverPid, path.basename(binary));
  const extra = batches[BATCHES];
  // One loop is one sample on a loaded machine; the same batch is stored again each time.
  const loops = [];
  for (let i = 0; i < 3; i++) loops.push(await storesAlone(s, extra, extra.id));
  const alone = median(loops);

  const timed = figures.slice(0, TIMED);
  console.log(`line benchmark: ${LABELS} labels a batch, Auto Load on, ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(1)}`);
  console.log(`first scan to all ${LABELS} rows shown: median ${median(timed.map((f) => f.rows))} ms (${timed.length} batches)`);
  console.log(`first scan to all ${LABELS} rows stored (tb_barcode, then the barcode file): median ${median(timed.map((f) => f.stored))} ms`);
  console.log(`first scan to the saved batch: median ${median(timed.map((f) => f.saved))} ms`);
  console.log(`floor: the same stores called from the page in one loop: median ${alone.toFixed(0)} ms (${loops.map((ms) => ms.toFixed(0)).join(", ")})`);
  printMemory("station at rest on the scan page", stationRest);
  printMemory(`station after ${BATCHES} batches`, stationAfter);
  printMemory("bare WebKitGTK window at rest", bareRest);
  await s.end();
} catch (error) {
  console.log(`the benchmark failed: ${error.message}\n${harness.driverLog?.split("\n").slice(-30).join("\n")}`);
  process.exitCode = 1;
} finally {
  await harness.stop();
}
process.exit();
