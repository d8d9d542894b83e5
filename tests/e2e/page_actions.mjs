// What the window tests and benchmarks do on the page as an operator would: read its texts and
// chips, click, type, pick, wait for alerts and dialogs, move between the step pages. Each takes
// a Session of the harness (anything with `run(script, ...args)` and `driver`).
import fs from "node:fs";
import path from "node:path";
import { repo, sleep, waitFor } from "./harness.mjs";

// A status chip follows a change within a few passes of the station's watchdog.
const STATUS_WAIT_MS = 45000;

const shots = path.resolve(process.env.BRYL_SCREENSHOTS ?? path.join(repo, "build", "screenshots"));

// ---- texts -------------------------------------------------------------------------------

export const bodyText = (s) => s.run("return document.body.innerText");

export const alertsText = (s) =>
  s.run("return [...document.querySelectorAll('[aria-labelledby=alert-title]')].map((a) => a.innerText.replace(/\\s+/g, ' ')).join(' | ')");

// Waits for `needle` in the page; the error names the alerts the page showed instead.
export async function waitText(s, what, needle, timeoutMs = 10000) {
  let shown = "";
  try {
    await waitFor(what, async () => (shown = await bodyText(s)).includes(needle), timeoutMs);
  } catch {
    const alerts = await alertsText(s);
    throw new Error(`timed out waiting for ${what}: "${needle}" not in the page (alerts: ${alerts || "none"}; ${shown.length} characters shown)`);
  }
}

// Waits for `needle` in one of the open alerts; the error names the ones that are open.
export async function waitAlert(s, what, needle, timeoutMs = 15000) {
  try {
    await waitFor(what, async () => (await alertsText(s)).includes(needle), timeoutMs);
  } catch {
    throw new Error(`timed out waiting for ${what}: "${needle}" not among the alerts (${(await alertsText(s)) || "none"})`);
  }
}

// Escape closes the alert on top and several kinds can be open at once, so it is pressed until
// none is left.
export const dismissAlerts = (s) =>
  waitFor("the alerts closed", async () => {
    await s.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
    await sleep(100);
    return s.run("return !document.querySelector('[data-testid=alert-backdrop]')");
  });

export const chipText = (s, name = "db") =>
  s.run("return document.querySelector(`[data-testid=chip-${arguments[0]}]`)?.textContent ?? null", name);

export const waitChip = (s, name, expected, timeoutMs = STATUS_WAIT_MS) =>
  waitFor(`the ${name} chip "${expected}"`, async () => (await chipText(s, name)) === expected, timeoutMs);

// The overlay is missing before the page's first load; only an open one means busy.
export const overlayOff = (s, timeoutMs = 15000) =>
  waitFor("the busy overlay off", async () => (await s.run("return document.querySelector('[data-testid=busy-overlay]')?.dataset.open")) !== "true", timeoutMs);

// ---- input -------------------------------------------------------------------------------

// Clicks the button whose text is `label`, inside `scope` (a selector) when given.
export const clickButton = (s, label, scope = "body") =>
  s.run(
    `const b = [...document.querySelector(arguments[1]).querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    label,
    scope,
  );

// Types into a controlled input as the user would: the value changes and the page hears it.
// `input` is a selector or an element found before.
export const setInput = (s, input, value) =>
  s.run(
    `const input = typeof arguments[0] === 'string' ? document.querySelector(arguments[0]) : arguments[0];
     if (!input) throw new Error('no input ' + arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    input,
    String(value),
  );

export const inputValue = (s, selector) => s.run("return document.querySelector(arguments[0])?.value ?? null", selector);

// The input of a form field, by the field's name.
export const fieldInput = (name, scope = "") => `${scope} [data-field="${name}"] input`.trim();

// The shared text field puts its label in the element before the input; a required one ends in '*'.
export const labelledInput = (s, scope, label) =>
  s.run(
    `const div = [...document.querySelector(arguments[0]).querySelectorAll('div')]
       .find((d) => d.textContent.replace('*', '') === arguments[1] && d.nextElementSibling?.tagName === 'INPUT');
     if (!div) throw new Error('no field ' + arguments[1]);
     return div.nextElementSibling;`,
    scope,
    label,
  );

export const setLabelled = async (s, scope, label, value) => setInput(s, await labelledInput(s, scope, label), value);

// Picks `option` in the menu dropdown labelled `label`.
export const chooseOption = (s, scope, label, option) =>
  s.run(
    `const label = [...document.querySelector(arguments[0]).querySelectorAll('div')]
       .find((d) => d.textContent === arguments[1] && d.nextElementSibling?.querySelector('[role=menu]'));
     if (!label) throw new Error('no dropdown ' + arguments[1]);
     const item = [...label.nextElementSibling.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === arguments[2]);
     if (!item) throw new Error('no option ' + arguments[2]);
     item.click();`,
    scope,
    label,
    option,
  );

// Opens the calendar of `field`, steps to the day's month and clicks the day ("" clears).
export async function pickDay(s, scope, field, day) {
  await s.run("document.querySelector(arguments[0]).click()", `${scope} [data-date-field="${field}"]`);
  const calendar = `[role=dialog][aria-label="${field}"]`;
  await waitFor(`the ${field} calendar`, () => s.run("return !!document.querySelector(arguments[0])", calendar));
  if (day === "") {
    await clickButton(s, "Clear", calendar);
    return;
  }
  for (let i = 0; i < 60; i++) {
    const shown = await s.run("return document.querySelector(arguments[0]).dataset.month", calendar);
    if (shown === day.slice(0, 7)) break;
    const step = shown < day.slice(0, 7) ? "Next month" : "Previous month";
    await s.run("document.querySelector(arguments[0]).click()", `${calendar} button[aria-label="${step}"]`);
  }
  await s.run("document.querySelector(arguments[0]).click()", `${calendar} [data-day="${day}"]`);
}

// ---- dialogs and pages -------------------------------------------------------------------

export const dialogShown = (s, testId) =>
  s.run(
    `const root = document.querySelector('[data-testid=' + arguments[0] + ']')?.closest('.MuiDialog-root');
     return !!root && getComputedStyle(root).visibility !== 'hidden';`,
    testId,
  );

export const waitDialog = (s, testId, shown, timeoutMs = 10000) =>
  waitFor(`the ${testId} dialog ${shown ? "open" : "closed"}`, async () => (await dialogShown(s, testId)) === shown, timeoutMs);

export async function openSettings(s) {
  await waitFor("the settings button", () => s.run("return !!document.querySelector('button[aria-label=Settings]')"));
  await s.run("document.querySelector('button[aria-label=Settings]').click()");
  await waitDialog(s, "settings-dialog", true);
}

// Alerts on top first, then the dialog's own Close.
export async function closeSettings(s) {
  await dismissAlerts(s);
  await s.run("document.querySelector('[data-testid=settings-dialog] button[aria-label=Close]').click()");
  await waitDialog(s, "settings-dialog", false);
}

// Back until the home screen: the print page's Back leads to the 0390 page, and the scan page
// asks before it lets a loaded batch go.
export async function goHome(s) {
  await waitFor("the home screen", async () => {
    if (await s.run("return document.querySelector('[data-page]')?.dataset.page === ''")) return true;
    await s.run("const b = document.querySelector('button[aria-label=Back]'); if (b && !b.disabled) b.click();");
    await sleep(300);
    await s.run("[...document.querySelectorAll('button')].find((b) => ['Yes', 'ใช่'].includes(b.textContent))?.click()");
    return false;
  }, 15000, 300);
}

// Opens the step page `code` ("0400") from the home screen; `ready` is a selector the loaded page shows.
export async function openStep(s, code, ready, timeoutMs = 15000) {
  await goHome(s);
  await s.run(
    `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.startsWith(arguments[0]));
     if (!b) throw new Error('no home button ' + arguments[0]);
     b.click();`,
    code,
  );
  await waitFor(`the ${code} page`, () => s.run("return !!document.querySelector(arguments[0])", ready), timeoutMs);
}

// A picture of the window in the screenshots folder, once the page has settled.
export async function screenshot(s, name, settleMs = 800) {
  fs.mkdirSync(shots, { recursive: true });
  // A wide table's scroll layer can be painted late under a loaded Xvfb; a scroll repaints it.
  await s.run("const t = document.querySelector('[data-testid=batch-rows]')?.parentElement; if (t) { t.scrollLeft = 1; t.scrollLeft = 0; }");
  await sleep(settleMs);
  fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(await s.driver.takeScreenshot(), "base64"));
}
