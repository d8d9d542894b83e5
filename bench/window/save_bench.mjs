// The oven page's Save in the real window, online against the SQL Server stand-in: from the click
// on Save to the success text, beside the time of the page's own calls made bare from the page in
// the same run (the open check, the database update and the file update, one after the other).
// The difference is what the page adds: validation, the busy overlay, re-rendering and the alert.
// Run through bench/window/run-save-bench, which trusts the stand-in's test CA. Prints the
// figures; asserts nothing.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Harness, repo } from "../../tests/e2e/harness.mjs";
import { median } from "./figures.mjs";
import { clickButton, dismissAlerts, fieldInput, openStep, overlayOff, setInput, waitChip } from "../../tests/e2e/page_actions.mjs";
import { StandIn } from "../../tests/e2e/standin.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const station = path.join(dir, "bryl");
const runs = Number(process.env.BRYL_BENCH_RUNS ?? 15);
const demo = JSON.parse(fs.readFileSync(path.join(repo, "db", "demo-batches.json"), "utf8")).batches[0];

const pad = (n) => String(n).padStart(2, "0");
const today = () => {
  const d = new Date();
  return `Record_${d.getFullYear()}_${pad(d.getMonth() + 1)}_${pad(d.getDate())}.csv`;
};

async function addBatch(s, n) {
  const payload = { ...demo, "Batch Number": `BENCH-${n}` };
  for (const [cmd, args] of [
    ["insert_db_from_operation_0390", { payload }],
    ["insert_file_from_operation_0390", { payload, flag: "db-on" }],
  ]) {
    const answer = await s.invoke(cmd, args);
    if (answer.ok !== "success") throw new Error(`${cmd}: ${JSON.stringify(answer)}`);
  }
  return payload["Batch Number"];
}

// Clicks Save and resolves with the ms until the success text is in an alert.
// textContent, not innerText: innerText lays the whole page out inside the observer, at every
// mutation, which would time the harness's own layouts.
const clickToSuccessScript = `
  const done = arguments[arguments.length - 1];
  const shown = () => [...document.querySelectorAll('[aria-labelledby=alert-title]')].some((a) => a.textContent.includes('Saving data successfully.'));
  const observer = new MutationObserver(() => { if (shown()) { observer.disconnect(); done(performance.now() - t0); } });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save');
  const t0 = performance.now();
  button.click();`;

// The same three calls the page makes, bare, one after the other.
const bareCallsScript = `
  const done = arguments[arguments.length - 1];
  const [fileName, batchNumber, id] = arguments;
  const call = window.__BRYL__.invoke;
  (async () => {
    const t0 = performance.now();
    await call('check_file_operation_is_open', { fileName });
    const t1 = performance.now();
    await call('update_db_from_operation_0400', { id, operateBy: 'bench' });
    await call('update_file_from_operation_0400', { fileName, batchNumber, operateBy: 'bench', flag: 'db-on' });
    const t2 = performance.now();
    return [t2 - t0, t2 - t1];
  })().then(done, (e) => done({ thrown: String(e) }));`;

const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, ["--seed", path.join(repo, "db", "demo-seed.sql")]);
const harness = new Harness({ binary: station, x11Input: "" });
await harness.start();
try {
  await standIn.start();
  execFileSync(path.join(dir, "bryl-invoke"), ["save_db_config", JSON.stringify({ connectionDetail: standIn.detail() })], {
    env: harness.env,
    stdio: "ignore",
  });
  const s = await harness.session();
  const driver = s.driver;
  await driver.manage().setTimeouts({ script: 60000 });
  await waitChip(s, "db", "Database Online", 60000);
  await openStep(s, "0400", "[data-testid=oven-page]");
  const page = [];
  const bare = [];
  const updates = [];
  for (let r = 0; r < runs; r++) {
    const batch = await addBatch(s, `${r}-page`);
    await setInput(s, fieldInput("batchNumber"), batch);
    await clickButton(s, "Get Data");
    await overlayOff(s);
    await setInput(s, fieldInput("operateBy"), "bench");
    page.push(await driver.executeAsyncScript(clickToSuccessScript));
    await overlayOff(s);
    await dismissAlerts(s);

    const other = await addBatch(s, `${r}-bare`);
    const rows = await s.invoke("get_data_batch_sn", { value: other });
    const [all, two] = await driver.executeAsyncScript(bareCallsScript, today(), other, rows.ok[0].ID);
    bare.push(all);
    updates.push(two);
  }
  await s.end();
  const fmt = (n) => n.toFixed(1);
  console.log(`oven Save benchmark, ${runs} runs, medians; ${os.cpus().length} CPUs, load ${os.loadavg()[0].toFixed(1)}`);
  console.log(`click on Save to the success text (ms)                   ${fmt(median(page))}`);
  console.log(`the page's three calls bare: open check + both updates   ${fmt(median(bare))}`);
  console.log(`  of which the two update commands                       ${fmt(median(updates))}`);
  console.log(`the page's overhead (ms)                                 ${fmt(median(page) - median(bare))}`);
} finally {
  standIn.end();
  await harness.stop();
}
