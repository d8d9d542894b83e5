// Window tests of the update offer in the title bar against the update-server stand-in
// (tests/standins/update): the button for a newer release and none otherwise, disabled while an
// apply runs, and the error alert of a refused release. Drives BRYL_BIN (default build/bryl)
// through WebKitWebDriver under Xvfb. The stand-in's test CA must be trusted by the process:
// scripts/suites/window-update makes it, trusts it inside its own mount namespace and names its
// folder in BRYL_E2E_TLS_DIR. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, START_BOUND_MS, waitFor } from "./harness.mjs";
import { alertsText } from "./page_actions.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));
const tlsDir = process.env.BRYL_E2E_TLS_DIR;
// The page checks every 10 s.
const CHECK_WAIT_MS = 25000;

const root = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-e2e-update-"));
let server = null;
process.on("exit", () => {
  server?.kill();
  fs.rmSync(root, { recursive: true, force: true });
});

async function startServer() {
  if (server?.url) return server.url;
  if (!tlsDir) throw new Error("BRYL_E2E_TLS_DIR is not set: run these tests through scripts/suites/window-update");
  const child = spawn("python3", [path.join(repo, "tests", "standins", "update", "update_standin.py"), "--root", root, "--tls-dir", tlsDir], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  server = child;
  try {
    await waitFor("the update stand-in", () => /PORT \d+\n/.test(out), START_BOUND_MS);
  } catch (error) {
    throw new Error(`${error.message}: ${err}`);
  }
  server.url = `https://127.0.0.1:${out.match(/PORT (\d+)/)[1]}`;
  return server.url;
}

const serve = (name, bytes) => {
  fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
  fs.writeFileSync(path.join(root, name), bytes);
};

// The station's endpoint, read afresh by every check.
async function pointStationAtServer(harness) {
  const url = await startServer();
  const config = path.join(harness.programFolder, "Configuration");
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, "update_server.json"), JSON.stringify({ url }));
  return url;
}

const updateButton = (s) =>
  s.run(
    `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim().startsWith('Update to v'));
     if (!b) return null;
     const group = b.parentElement;
     return { text: b.textContent.trim(), title: b.title, disabled: b.disabled, first: group.firstElementChild === b };`,
  );
const overlayOpen = (s) => s.run("return document.querySelector('[data-testid=busy-overlay]')?.dataset.open ?? null");

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test("the title bar offers a newer release and nothing when the server has none", async (s, harness) => {
  await pointStationAtServer(harness);
  serve("BRYL/version.json", JSON.stringify({ version: "0.3.4" }));
  await waitFor("the update button", async () => (await updateButton(s)) !== null, CHECK_WAIT_MS);
  const button = await updateButton(s);
  assert.deepEqual(button, { text: "Update to v0.3.4", title: "Update available: 0.3.3 -> 0.3.4", disabled: false, first: true });
  serve("BRYL/version.json", JSON.stringify({ version: "0.3.3" }));
  await waitFor("the button to go", async () => (await updateButton(s)) === null, CHECK_WAIT_MS);
  serve("BRYL/version.json", JSON.stringify({ version: "0.3.5" }));
  await waitFor("the button for 0.3.5", async () => (await updateButton(s))?.text === "Update to v0.3.5", CHECK_WAIT_MS);
  assert.equal(await alertsText(s), "");
});

test("an apply is disabled while it runs and a refused release ends in the error alert", async (s, harness) => {
  const url = await pointStationAtServer(harness);
  // A release that arrives after 3 s and carries no signature.
  serve("BRYL/bryl", Buffer.alloc(1000000, 7));
  serve("BRYL/bryl.delay", "3");
  serve("BRYL/version.json", JSON.stringify({ version: "0.3.4", url: `${url}/BRYL/bryl` }));
  await waitFor("the button for 0.3.4", async () => (await updateButton(s))?.text === "Update to v0.3.4", CHECK_WAIT_MS);
  await s.run("[...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Update to v0.3.4').click()");
  await waitFor("the button to be disabled", async () => (await updateButton(s))?.disabled === true, 2000);
  assert.equal(await overlayOpen(s), "true");
  await waitFor("the error alert", async () => (await alertsText(s)).includes("failed verification"), 20000);
  assert.ok((await alertsText(s)).includes("The downloaded file failed verification (the release carries no signature) and was deleted."));
  assert.equal(await overlayOpen(s), "false");
  assert.equal((await updateButton(s))?.disabled, false);
  assert.ok(!fs.existsSync(path.join(harness.programFolder, "bryl.new")));
  assert.ok(!fs.existsSync(path.join(harness.programFolder, "_bryl_apply_update.sh")));
});

await runSuite(tests, { binary });
