// The Prepare 2D page's figures in the real window under Xvfb against the SQL Server stand-in
// seeded with the demo data, each beside the commands' own time measured in the same run:
//   Part Name chosen to the serial fields filled, beside one resolve_last_sn_0390 call;
//   Save clicked (half a second after the form was filled) to the success text, beside
//   insert_db_from_operation_0390 followed by insert_file_from_operation_0390 called from the
//   page with a payload of the page's shape (the first demo batch with its own Batch Number and
//   a "Prepare 2D Date"), twenty in a row and, as the Save is clicked, each pair after a pause.
// Run through bench/window/run-prepare-bench, which trusts the stand-in's test CA. Prints the
// figures; asserts nothing.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { median } from "./figures.mjs";
import { chooseOption, clickButton, dismissAlerts, fieldInput, openStep, setInput, setLabelled, waitChip } from "../../tests/e2e/page_actions.mjs";
import { StandIn } from "../../tests/e2e/standin.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const station = path.join(dir, "bryl-station-test-entry");
const runs = Number(process.env.BRYL_BENCH_RUNS ?? 20);
const settleMs = 500;

// In the page: picks the part and resolves with the ms until "Start Serial no." shows a serial.
const choosePartScript = `
  const done = arguments[arguments.length - 1];
  const start = () => document.querySelector('[data-field="Start Serial no."] input')?.value ?? '';
  const before = start();
  const label = [...document.querySelectorAll('[data-testid=prepare-form] div')]
    .find((d) => d.textContent === 'Part Name' && d.nextElementSibling?.querySelector('[role=menu]'));
  const item = [...label.nextElementSibling.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === 'DEMO COVER 27');
  const t0 = performance.now();
  const observer = new MutationObserver(() => {
    if (start() !== '' && start() !== before) { clearInterval(poll); observer.disconnect(); done(performance.now() - t0); }
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  // A controlled input changes its value property, not the DOM: poll beside the observer.
  const poll = setInterval(() => { if (start() !== '' && start() !== before) { clearInterval(poll); observer.disconnect(); done(performance.now() - t0); } }, 1);
  item.click();`;

// textContent, not innerText: innerText would lay the page out inside the observer at every mutation.
const saveScript = `
  const done = arguments[arguments.length - 1];
  const alerts = () => [...document.querySelectorAll('[aria-labelledby=alert-title]')].map((a) => a.textContent).join(' ');
  const save = [...document.querySelectorAll('[data-testid=prepare-form] button')].find((b) => b.textContent.trim() === 'Save');
  const t0 = performance.now();
  const observer = new MutationObserver(() => {
    if (alerts().includes('Saving data successfully.')) { observer.disconnect(); done(performance.now() - t0); }
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  save.click();`;

// A saved batch as the page sends it: every value of its form, the two composed codes and the save time.
const demoBatch = JSON.parse(fs.readFileSync(path.join(repo, "db", "demo-batches.json"), "utf8")).batches[0];

// The commands alone, called from the page the way the page calls them, 20 times: ms each.
// arguments[0] is the demo batch, arguments[1] tells this call's batch numbers from the others',
// arguments[2] is the pause before each of the last three pairs.
const commandsScript = `
  const done = arguments[arguments.length - 1];
  const [batch, round, settleMs] = arguments;
  const pad = (n) => String(n).padStart(2, '0');
  const now = (d = new Date()) =>
    d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' + pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
  (async () => {
    const invoke = window.__BRYL__.invoke;
    const payloadOf = (name) => ({ ...batch, 'Batch Number': name + '-' + round, 'Prepare 2D Date': now() });
    const savePair = async (payload) => {
      await invoke('insert_db_from_operation_0390', { payload });
      await invoke('insert_file_from_operation_0390', { payload, flag: 'db-on' });
    };
    const t0 = performance.now();
    for (let i = 0; i < 20; i++) await invoke('resolve_last_sn_0390', { partNumber: 'DM27000002' });
    const resolve = (performance.now() - t0) / 20;
    const t1 = performance.now();
    for (let i = 0; i < 20; i++) await savePair(payloadOf('BENCH-CMD-' + i));
    const save = (performance.now() - t1) / 20;
    // The same two commands after the pause the Save is clicked after: an idle window's first
    // round trips cost more than a warm loop's, and the Save pays that too.
    const paused = [];
    for (let i = 0; i < 3; i++) {
      await new Promise((r) => setTimeout(r, settleMs));
      const payload = payloadOf('BENCH-IDLE-' + i);
      const t2 = performance.now();
      await savePair(payload);
      paused.push(performance.now() - t2);
    }
    return { resolve, save, paused };
  })().then(done, (e) => done({ thrown: String(e) }));`;

const FORM = "[data-testid=prepare-form]";

async function fillForSave(s, i) {
  for (const [name, value] of [["Production Order Number", "PO"], ["Batch Number", `BENCH-${i}`], ["Shift", "A"], ["Tool no.", "T"],
    ["Oven Machine no.", "O"], ["Re-Oven Baking", "N"], ["2D Barcode Quantity", "10"], ["Product Quantity", "10"]]) {
    await setInput(s, fieldInput(name, FORM), value);
  }
  await chooseOption(s, FORM, "Cover Material Name", "Steel cover");
  await chooseOption(s, FORM, "PSA Supplier", "Demo Adhesives");
  for (const date of ["Stamping Date", "Fiscal WW of FVMI Date"]) {
    await s.run("document.querySelector(arguments[0]).click()", `${FORM} [data-date-field="${date}"]`);
    const calendar = `[role=dialog][aria-label="${date}"]`;
    await waitFor("the calendar", () => s.run("return !!document.querySelector(arguments[0])", calendar));
    await clickButton(s, "Today", calendar);
  }
  await setLabelled(s, FORM, "Operate By", "bench");
}

const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR, { seed: path.join(repo, "db", "demo-seed.sql") });
const harness = new Harness({ binary: station, x11Input: "" });
await harness.start();
try {
  await standIn.start();
  const s = await harness.session();
  const driver = s.driver;
  await driver.manage().setTimeouts({ script: 60000 });
  await s.invoke("save_db_config", { connectionDetail: standIn.detail() });
  await waitChip(s, "db", "Database Online", 30000);
  await openStep(s, "0390", `[data-loaded=true] ${FORM}`, 30000);
  const choices = [];
  const saves = [];
  const commands = [];
  for (let i = 0; i < runs; i++) {
    choices.push(await driver.executeAsyncScript(choosePartScript));
    await fillForSave(s, i);
    // The operator's click comes well after the last entry; clicked at once, the Save would also
    // time the page's work left from the fill, which lasts about 200 ms.
    await sleep(settleMs);
    saves.push(await driver.executeAsyncScript(saveScript));
    await dismissAlerts(s);
    const c = await driver.executeAsyncScript(commandsScript, demoBatch, i, settleMs);
    if (c.thrown) throw new Error(c.thrown);
    commands.push(c);
  }
  const fmt = (n) => n.toFixed(1);
  console.log(`Prepare 2D benchmarks, ${runs} runs, medians in ms; ${os.cpus().length} CPUs`);
  console.log(`                                         window       commands alone`);
  console.log(`Part Name chosen to serial fields        ${fmt(median(choices)).padEnd(12)} ${fmt(median(commands.map((c) => c.resolve)))} (resolve_last_sn_0390)`);
  console.log(`Save clicked to the success text         ${fmt(median(saves)).padEnd(12)} ${fmt(median(commands.map((c) => c.save)))} (database insert + file insert)`);
  console.log(`  the same two commands, each pair after a ${settleMs} ms pause  ${fmt(median(commands.flatMap((c) => c.paused)))}`);
  await s.end();
} finally {
  standIn.end();
  await harness.stop();
}
