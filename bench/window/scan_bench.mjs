// The 2D scan page in the real window under Xvfb: from a line sent by the code-reader stand-in
// to its row shown in the table, for the first 100 scans of a batch and for 100 scans after
// 5,000 rows, beside the `qr-scanned` delivery alone (the same line to a bare listener of the
// page, no batch loaded). "Auto Load" is off, so that the figures hold the page's own work and
// not the stores that run beside it. Run through bench/window/run-scan-bench, which trusts the
// SQL stand-in's test CA. Prints the figures; asserts nothing.
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { clickButton, openStep, setLabelled } from "../../tests/e2e/page_actions.mjs";
import { startCodeReader } from "../../tests/e2e/device_standins.mjs";
import { StandIn } from "../../tests/e2e/standin.mjs";
import { operationRecordFile, operationSeed, scanBatch } from "../../tests/e2e/scan_batch.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const binary = path.join(dir, "bryl-station-test-entry");
const readerProgram = path.join(dir, "tests", "bryl-keyence-standin");
const FILL = Number(process.env.BRYL_BENCH_FILL ?? 5000);
const SAMPLES = 100;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-scan-bench-"));
const batch = scanBatch("BENCH-5000", new Date(), 30, FILL + 2 * SAMPLES + 10);
const seed = path.join(work, "seed.sql");
fs.writeFileSync(seed, fs.readFileSync(path.join(repo, "db", "demo-seed.sql"), "utf8") + "\n" + operationSeed([batch]));
const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, ["--seed", seed]);
const harness = new Harness({ binary, x11Input: "" });
process.on("exit", () => {
  standIn.end();
  fs.rmSync(work, { recursive: true, force: true });
});
const { port: readerPort, control } = await startCodeReader(readerProgram, work);

// One connection for every order; resolves once the stand-in has acknowledged them all.
const socket = await new Promise((resolve, reject) => {
  const c = net.connect(control, "127.0.0.1", () => resolve(c));
  c.on("error", reject);
});
let acks = 0;
let waiting = [];
socket.on("data", (d) => {
  acks += String(d).split("ok\n").length - 1;
  waiting = waiting.filter((w) => (acks >= w.n ? (w.resolve(), false) : true));
});
let sent = 0;
function order(lines) {
  sent += lines.length;
  const n = sent;
  return new Promise((resolve) => {
    waiting.push({ n, resolve });
    socket.write(lines.map((l) => l + "\n").join(""));
  });
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

// Resolves in the page at the time (epoch ms) the row count first reaches `n`.
const rowsShownScript = `
  const [n, done] = [arguments[0], arguments[arguments.length - 1]];
  const count = () => Number((document.querySelector('[data-testid=count-total]')?.textContent ?? '').replace(/\\D/g, '') || 0);
  if (count() >= n) return done(Date.now());
  const observer = new MutationObserver(() => { if (count() >= n) { observer.disconnect(); done(Date.now()); } });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });`;

// Resolves in the page at the time the next `qr-scanned` reaches a listener of its own.
const deliveredScript = `
  const done = arguments[arguments.length - 1];
  let stop = null;
  window.__BRYL__.invoke('plugin:event|listen', { event: 'qr-scanned', target: { kind: 'Any' },
    handler: window.__BRYL__.transformCallback(() => { const at = Date.now(); stop?.(); done(at); }) })
    .then((id) => { stop = () => window.__BRYL__.invoke('plugin:event|unlisten', { event: 'qr-scanned', eventId: id }); window.__benchReady = true; });`;

async function timeRows(s, from, count, firstSerial) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const shown = s.driver.executeAsyncScript(rowsShownScript, from + i + 1);
    await sleep(5);
    const begin = Date.now();
    await order([`send ${batch.code(firstSerial + i)}`]);
    out.push((await shown) - begin);
  }
  return out;
}

async function timeDelivery(s, count) {
  const out = [];
  for (let i = 0; i < count; i++) {
    await s.run("window.__benchReady = false");
    const delivered = s.driver.executeAsyncScript(deliveredScript);
    await waitFor("the bench listener", () => s.run("return window.__benchReady"), 5000, 2);
    const begin = Date.now();
    await order([`send DELIVERY-${i}`]);
    out.push((await delivered) - begin);
  }
  return out;
}

const figure = (name, xs) => console.log(`${name}: median ${quantile(xs, 0.5)} ms, 99th percentile ${quantile(xs, 0.99)} ms (${xs.length} lines)`);

try {
  await standIn.start();
  await harness.start();
  const s = await harness.session();
  await s.invoke("save_db_config", { connectionDetail: standIn.detail() });
  await s.invoke("save_keyence_config", { config: { ip: "127.0.0.1", port: readerPort } });
  const records = path.join(harness.programFolder, "BRYL_Records", batch.month);
  fs.mkdirSync(records, { recursive: true });
  fs.writeFileSync(path.join(records, batch.fileName), operationRecordFile([batch]));
  await waitFor("the database online", async () => (await s.invoke("check_db_status")).ok === true, 30000);
  await openStep(s, "0500", "[data-testid=scan-page]");
  await waitFor("the reader's listener", async () => (await s.invoke("is_keyence_connected")).ok === true, 20000);
  await sleep(1000);

  const delivery = await timeDelivery(s, SAMPLES);

  await clickButton(s, "Auto Load");
  await setLabelled(s, "[data-testid=scan-page]", "Batch Number", batch.number);
  await clickButton(s, "Get Data");
  await waitFor("the batch loaded", () => s.run("return !!document.querySelector('[data-testid=segment-strip]')"), 20000);

  await s.run("window.__errors = []; const e = console.error; console.error = (...a) => { window.__errors.push(String(a[0]?.stack ?? a[0])); e(...a); }");
  const first = await timeRows(s, 0, SAMPLES, 1);
  const fillStart = Date.now();
  for (let i = SAMPLES; i < FILL; i += 250) {
    await order(Array.from({ length: Math.min(250, FILL - i) }, (_, k) => `send ${batch.code(1 + i + k)}`));
    await s.driver.executeAsyncScript(rowsShownScript, Math.min(i + 250, FILL)).catch(async (error) => {
      throw new Error(`${error.message}: ${await s.run("return document.querySelector('[data-testid=count-total]')?.textContent")} shown, ${await s.run("return window.__errors.slice(0, 3).join(' // ')")}`);
    });
  }
  const fillMs = Date.now() - fillStart;
  const late = await timeRows(s, FILL, SAMPLES, FILL + 1);

  figure("qr-scanned delivery alone", delivery);
  figure(`line to row shown, rows 1-${SAMPLES}`, first);
  figure(`line to row shown, rows ${FILL + 1}-${FILL + SAMPLES}`, late);
  console.log(`filling rows ${SAMPLES + 1}-${FILL} in batches of 250 lines: ${fillMs} ms, ${(fillMs / (FILL - SAMPLES)).toFixed(2)} ms a row`);
  await s.end();
} finally {
  socket.end();
  await harness.stop();
}
process.exit(0);
