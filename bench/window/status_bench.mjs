// The station's status figures in the real window under Xvfb, each beside the bare WebKitGTK
// window (bryl-bare-window) measured in the same run:
//   start to home screen: from asking WebKitWebDriver for a session (which starts the program)
//   to the page's load, and for the station to the database chip reading online with the SQL
//   Server stand-in running and db.json in place;
//   event to repaint: from the page's call that makes the back end emit `db-status-changed` to
//   chip's change (over a run of events in a row) and to the animation frame after it
//   (bryl-shell-entry's emit_now), beside a bare round trip that changes one element; runs
//   caught in the window's slow compositing state are made again (see slowStateMs).
// Run through bench/window/run-status-bench, which trusts the stand-in's test CA. Prints the
// figures; asserts nothing.
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { Harness, repo, sleep, waitFor } from "../../tests/e2e/harness.mjs";
import { median } from "./figures.mjs";
import { StandIn } from "../../tests/e2e/standin.mjs";

const dir = path.resolve(process.env.BRYL_BENCH_DIR ?? path.join(repo, "build"));
const station = path.join(dir, "bryl");
const shellEntry = path.join(dir, "bryl-shell-entry");
const bare = path.join(dir, "bryl-bare-window");
const runs = Number(process.env.BRYL_BENCH_RUNS ?? 5);
// Events timed in a row for the time to the change, and events timed one by one to the frame.
const inARow = 200;
const toggles = 50;

// A step that gets no answer fails within its bound instead of holding the run for ever: a
// session whose program did not start, or a close the program refused.
const within = (what, promise, ms) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what}: no answer within ${ms / 1000} s`)), ms).unref())]);

// One measurement, tried a second time when the first failed (the failure goes to stderr).
async function measured(what, measure) {
  try {
    return await measure();
  } catch (error) {
    console.error(`# ${what} failed, tried once more: ${error.message}`);
    return measure();
  }
}

const quit = (driver) => within("closing the session", driver.quit(), 15000).catch(() => {});

async function session(harness, binary) {
  const { WebDriver } = harness.selenium();
  const { Executor, HttpClient } = harness.seleniumHttp();
  const begin = Date.now();
  const driver = await within(
    `starting ${path.basename(binary)}`,
    WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${harness.port}`)), {
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    }),
    60000,
  );
  await driver.manage().setTimeouts({ script: 60000 });
  await waitFor("the page's load", () => driver.executeScript("return document.readyState === 'complete'"), 30000, 5);
  const loaded = await driver.executeScript(
    // A page loaded from a string (the bare window) has no navigation entry.
    "const n = performance.getEntriesByType('navigation')[0]; return n ? performance.timeOrigin + n.loadEventEnd : performance.timing?.loadEventEnd || Date.now();",
  );
  return { driver, begin, loaded };
}

// Resolves, inside the page, at the time (epoch ms) the database chip first reads online.
const chipOnlineScript = `
  const done = arguments[arguments.length - 1];
  const online = () => document.querySelector('[data-testid=chip-db]')?.textContent === 'Database Online';
  if (online()) return done(Date.now());
  const observer = new MutationObserver(() => { if (online()) { observer.disconnect(); done(Date.now()); } });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });`;

async function stationStart(harness) {
  const s = await session(harness, station);
  try {
    const online = await s.driver.executeAsyncScript(chipOnlineScript);
    return { load: s.loaded - s.begin, online: online - s.begin };
  } finally {
    await quit(s.driver);
  }
}

async function bareStart(harness) {
  const s = await session(harness, bare);
  await quit(s.driver);
  return s.loaded - s.begin;
}

// The page's clock reads whole milliseconds, so a single event's time is a count of ticks. The
// time to the change is taken over a run of events in a row, each sent once the one before has
// changed the chip (for the bare window: each round trip once the one before has changed its
// element), and divided by their number; the time to the frame after it, in ticks of its own
// size, stays one figure per event.
const eventToRepaintScript = `
  const done = arguments[arguments.length - 1];
  const chip = () => document.querySelector('[data-testid=chip-db]');
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  let online = chip().textContent === 'Database Online';
  const toggle = () => {
    online = !online;
    const before = chip().textContent;
    const changed = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (chip().textContent !== before) { observer.disconnect(); resolve(); }
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    return window.__BRYL__.invoke('emit_now', { event: 'db-status-changed', payload: online }).then(() => changed);
  };
  (async () => {
    await frame();
    const start = performance.now();
    for (let i = 0; i < ${inARow}; i++) await toggle();
    const dom = (performance.now() - start) / ${inARow};
    const frames = [];
    for (let i = 0; i < ${toggles}; i++) {
      const t0 = performance.now();
      await toggle();
      await frame();
      frames.push(performance.now() - t0);
    }
    return { dom, frame: frames };
  })().then(done, (e) => done({ thrown: String(e) }));`;

const bareRepaintScript = `
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const node = document.getElementById('root');
  let n = 0;
  const roundTrip = () => window.call('ping').then(() => { node.textContent = 'state ' + n++; });
  (async () => {
    await frame();
    const start = performance.now();
    for (let i = 0; i < ${inARow}; i++) await roundTrip();
    const dom = (performance.now() - start) / ${inARow};
    const frames = [];
    for (let i = 0; i < ${toggles}; i++) {
      const t0 = performance.now();
      await roundTrip();
      await frame();
      frames.push(performance.now() - t0);
    }
    return { dom, frame: frames };
  })().then(done, (e) => done({ thrown: String(e) }));`;

// Under Xvfb the window's compositing now and then falls into a state, for tens of seconds and
// for the bare window alike, in which every round trip that changes the page waits 16 to 25 ms
// for a frame (with compositing off it did not, in 8 sessions). A run in that state measures it,
// not the page: each run is bracketed by 50 round trips that each recolour one pixel, and a run
// whose bracket is slower than this bound is made again in a new session.
const slowStateMs = 5;
const slowStateTries = 10;
const slowStateScript = `
  const done = arguments[arguments.length - 1];
  const call = window.__BRYL__ ? () => window.__BRYL__.invoke('get_app_version') : () => window.call('ping');
  const dot = document.createElement('div');
  dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px';
  document.body.appendChild(dot);
  (async () => {
    const t0 = performance.now();
    for (let i = 0; i < 50; i++) {
      await call();
      dot.style.background = i % 2 ? 'red' : 'blue';
    }
    const ms = (performance.now() - t0) / 50;
    dot.remove();
    return ms;
  })().then(done, (e) => done({ thrown: String(e) }));`;

async function roundTripWithChange(driver) {
  const ms = await driver.executeAsyncScript(slowStateScript);
  if (ms.thrown) throw new Error(ms.thrown);
  return ms;
}

async function repaint(harness, binary, script) {
  for (let attempt = 1; ; attempt++) {
    const s = await session(harness, binary);
    try {
      if (binary === shellEntry) {
        await waitFor("the database chip", () => s.driver.executeScript("return !!document.querySelector('[data-testid=chip-db]')"), 30000);
        // The page's own database check at start is answered by now: the last status to arrive
        // wins, so a late answer among the events would undo one of them and leave the run waiting.
        await sleep(1000);
      }
      const before = await roundTripWithChange(s.driver);
      const times = before <= slowStateMs ? await s.driver.executeAsyncScript(script) : null;
      if (times?.thrown) throw new Error(times.thrown);
      const after = times ? await roundTripWithChange(s.driver) : before;
      if (times && after <= slowStateMs) return { dom: times.dom, frame: median(times.frame), bracket: (before + after) / 2 };
      if (attempt === slowStateTries) throw new Error(`the window stayed in its slow state for ${attempt} sessions`);
      console.error(`# ${path.basename(binary)}: round trips with a change took ${fmt(Math.max(before, after), 2)} ms (the window's slow state): run made again`);
    } finally {
      await quit(s.driver);
    }
    await sleep(3000);
  }
}

const fmt = (n, digits = 1) => n.toFixed(digits);

const standIn = new StandIn(process.env.BRYL_E2E_TLS_DIR);
const harness = new Harness({ binary: station, x11Input: "" });
await harness.start();
try {
  await standIn.start();
  execFileSync(path.join(dir, "bryl-invoke"), ["save_db_config", JSON.stringify({ connectionDetail: standIn.detail() })], {
    env: harness.env,
    stdio: "ignore",
  });
  const stationRuns = [];
  const bareRuns = [];
  for (let r = 0; r < runs; r++) {
    stationRuns.push(await measured("the station's start", () => stationStart(harness)));
    bareRuns.push(await measured("the bare window's start", () => bareStart(harness)));
  }
  const repaints = [];
  const bareRepaints = [];
  for (let r = 0; r < runs; r++) {
    repaints.push(await measured("the station's status events", () => repaint(harness, shellEntry, eventToRepaintScript)));
    bareRepaints.push(await measured("the bare window's round trips", () => repaint(harness, bare, bareRepaintScript)));
  }
  console.log(`status benchmarks, ${runs} runs each, medians; WebKitGTK ${execFileSync("pkg-config", ["--modversion", "webkit2gtk-4.1"], { encoding: "utf8" }).trim()}, ${os.cpus().length} CPUs`);
  console.log(`                                        program      bare WebKitGTK window`);
  console.log(`start to page loaded (ms)               ${fmt(median(stationRuns.map((r) => r.load))).padEnd(12)} ${fmt(median(bareRuns))}`);
  console.log(`start to database chip online (ms)      ${fmt(median(stationRuns.map((r) => r.online)))}`);
  const pick = (rs, key) => fmt(median(rs.map((r) => r[key])), 2);
  console.log(`status event to chip changed (ms)       ${pick(repaints, "dom").padEnd(12)} ${pick(bareRepaints, "dom")} (bare: round trip + element change)`);
  console.log(`status event to next frame (ms)         ${pick(repaints, "frame").padEnd(12)} ${pick(bareRepaints, "frame")}`);
  console.log(`round trip + one pixel recoloured (ms)  ${pick(repaints, "bracket").padEnd(12)} ${pick(bareRepaints, "bracket")} (each run's bracket, same window)`);
} finally {
  standIn.end();
  await harness.stop();
}
