// Window tests of the page shell: home screen, language, settings dialog, exit question.
// Drives the real program (BRYL_BIN, default build/bryl) through WebKitWebDriver under Xvfb;
// writes screenshots into build/screenshots/. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { repo, runSuite, sleep, STOP_BOUND_MS, waitFor } from "./harness.mjs";
import { clickButton, closeSettings, dismissAlerts, openSettings, screenshot } from "./page_actions.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));
const tests = [];
const test = (name, fn, needs = null) => tests.push({ name, fn, needs });

const text = (s) => s.run("return document.getElementById('root').innerText");
const click = (s, selector) => s.run("document.querySelector(arguments[0]).click()", selector);

// The columns load when the dialog opens and may raise alerts (no db.json here); the picture
// shows the dialog, so wait for the loads and close what they raised.
async function settleSettings(s) {
  await waitFor("the columns' loads", async () => (await s.run("return document.querySelector('[data-testid=busy-overlay]')?.dataset.open")) === "false");
  await sleep(500);
  await waitFor("no alert over the dialog", async () => {
    await dismissAlerts(s);
    return s.run("return !document.querySelector('[data-testid=alert-backdrop]')");
  });
}

test("the home screen shows the four steps, the chips and the version; English screenshots", async (s) => {
  const shown = await waitFor("the home screen", async () => {
    const t = await text(s);
    return t.includes("v0.3.3") && t.includes("Database Offline") && t;
  });
  await sleep(500);
  await dismissAlerts(s);
  for (const part of ["BRYL Traceability", "TRACEABILITY EXPOSURE TIME", "0390", "Prepare 2D", "0400", "Oven", "0500", "2D Scan", "0610", "MBB", "Share"]) {
    assert.ok(shown.includes(part), part);
  }
  await screenshot(s, "home-en");
  await openSettings(s);
  await settleSettings(s);
  await screenshot(s, "settings-en");
  await closeSettings(s);
});

test("a home button switches the page and back returns home", async (s) => {
  // A real pointer click through the driver: a button that cannot be clicked fails the test. An
  // alert of the start (no db.json here) would cover it, as it would for the operator.
  await dismissAlerts(s);
  const oven = await s.run("return [...document.querySelectorAll('button')].find((b) => b.textContent === '0400Oven') ?? null");
  assert.ok(oven, "the 0400 Oven home button");
  await oven.click();
  await waitFor("the oven page", async () => (await s.run("return document.querySelector('[data-page]').dataset.page")) === "0400 : Oven");
  await click(s, "button[aria-label=Back]");
  await waitFor("home again", async () => (await s.run("return document.querySelector('[data-page]').dataset.page")) === "");
});

test("Thai follows the TH button at once, with a Thai font, and survives a restart", async (s, harness) => {
  await clickButton(s, "TH");
  await waitFor("Thai texts", async () => (await text(s)).includes("ฐานข้อมูลออฟไลน์"));
  assert.equal(await s.run("return localStorage.getItem('bryl.locale')"), "th");
  const thaiFonts = execFileSync("fc-list", [":lang=th", "family"], { encoding: "utf8" });
  assert.match(thaiFonts, /Loma|Garuda|Norasi|Kinnari|Sawasdee|Waree|Umpush|Purisa|Tlwg/, "a Thai font is installed");
  await screenshot(s, "home-th");
  await openSettings(s);
  await settleSettings(s);
  await screenshot(s, "settings-th");
  await closeSettings(s);
  await s.run("setTimeout(() => window.__BRYL__.invoke('kill_app', {}), 50)");
  await sleep(1500);
  await s.end();
  const again = await harness.session();
  try {
    await waitFor("Thai after the restart", async () => (await text(again)).includes("ฐานข้อมูลออฟไลน์"));
    await clickButton(again, "EN");
    await waitFor("English again", async () => (await text(again)).includes("Database Offline"));
  } finally {
    await again.end();
  }
  return "session ended";
});

test("the Scan Warning section saves both settings and emits its two events", async (s) => {
  await s.runAsync(`
    window.__warnEvents = [];
    for (const name of ['scanned-warn-criteria-changed', 'scanned-warn-sound-changed']) {
      const id = window.__BRYL__.transformCallback(() => window.__warnEvents.push(name));
      await window.__BRYL__.invoke('plugin:event|listen', { event: name, target: { kind: 'Any' }, handler: id });
    }`);
  await openSettings(s);
  await waitFor("the section loaded", async () => (await s.run("return document.body.innerText")).includes("Scan Warning Order"));
  await sleep(500);
  await s.run("document.querySelector('[data-testid=scan-warning-settings] button[type=submit]').click()");
  await waitFor("the success alert", async () => (await text(s)).includes("Scan warning settings saved successfully."));
  await waitFor("both events", async () => (await s.run("return window.__warnEvents.join(',')")) === "scanned-warn-criteria-changed,scanned-warn-sound-changed");
  await closeSettings(s);
}, "save_scanned_warn_sound");

test("the exit question: No keeps the program, Yes ends it", async (s) => {
  await clickButton(s, "EN");
  await click(s, "#close-btn");
  await waitFor("the exit question", async () => (await text(s)).includes("Are you sure to close the application?"));
  assert.equal(await s.run("return document.activeElement.textContent"), "No");
  await clickButton(s, "No");
  await sleep(500);
  assert.deepEqual(await s.invoke("get_app_version"), { ok: "0.3.3" });
  await click(s, "#close-btn");
  await waitFor("the exit question again", async () => (await text(s)).includes("Are you sure to close the application?"));
  await s.run("setTimeout(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Yes').click(), 50)");
  await waitFor("the program gone", async () => {
    try {
      await s.run("return 1");
      return false;
    } catch {
      return true;
    }
  }, STOP_BOUND_MS);
  await s.end();
  return "session ended";
});

await runSuite(tests, { binary, x11Input: null });
