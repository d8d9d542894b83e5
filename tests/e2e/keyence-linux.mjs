// Window tests of the Linux network section of the Keyence Scanner column with a scripted system
// (BRYL_TEST_SETUP_SCRIPT of build/bryl-station-test-entry): the adapters and the setting file
// shown, a refused administrator password, apply, and remove with its confirmation; and the
// serial-access grant through the page's bridge. No privileged command runs: the program's
// command lines are recorded in the script's calls file and answered from the script.
// Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { repo, runSuite, waitFor } from "./harness.mjs";
import { clickButton, dismissAlerts, openSettings, setLabelled, waitText } from "./page_actions.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-station-test-entry"));

const work = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-keyence-linux-e2e-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const scriptFile = path.join(work, "setup.json");
const callsFile = path.join(work, "calls.jsonl");
const netplanFile = path.join(work, "etc", "99-keyence-usb.yaml");
fs.mkdirSync(path.dirname(netplanFile));
const script = {
  user: "operator",
  group: { name: "dialout", gid: 20, members: [] },
  process_groups: [1000],
  adapters: [
    { name: "enx00e04c680001", mac: "00:e0:4c:68:00:01", is_usb: true, is_up: true, ipv4: [] },
    { name: "eno1", mac: "3c:52:82:00:00:02", is_usb: false, is_up: false, ipv4: ["10.0.0.5/8"] },
  ],
  programs: Object.fromEntries(["pkexec", "usermod", "install", "netplan", "rm"].map((p) => [p, `/scripted/bin/${p}`])),
  netplan_file: netplanFile,
  answers: {},
  calls: callsFile,
};
const writeScript = (changes = {}) => fs.writeFileSync(scriptFile, JSON.stringify({ ...script, ...changes }, null, 2));
writeScript();
process.env.BRYL_TEST_SETUP_SCRIPT = scriptFile;

// The command lines recorded since the last look.
let seen = 0;
function newCalls() {
  const lines = fs.existsSync(callsFile) ? fs.readFileSync(callsFile, "utf8").split("\n").filter(Boolean) : [];
  const fresh = lines.slice(seen).map((l) => JSON.parse(l));
  seen = lines.length;
  return fresh;
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const column = "[data-testid=keyence-settings]";
const section = "[data-testid=keyence-network]";
const sectionText = (s) => s.run(`return document.querySelector('${section}')?.innerText ?? ''`);
const waitSection = (s, what, check, timeoutMs = 10000) => waitFor(what, async () => check(await sectionText(s)), timeoutMs);
const buttons = (s, scope) => s.run(`return [...document.querySelector(arguments[0]).querySelectorAll('button')].map((b) => b.textContent.trim())`, scope);
const addressField = (s) => s.run("return document.querySelector('[data-testid=keyence-net-address]').value");

const applyLabel = "Apply IP (admin password)";
const removeLabel = "Remove setting";
const fileLine = `Current setting file exists: ${netplanFile}`;

test("the section shows the scripted adapters, the netplan file and no setting yet", async (s) => {
  await openSettings(s);
  await waitSection(s, "the network section", (t) => t.includes("Linux network (USB LAN to Keyence)"));
  const text = await sectionText(s);
  assert.ok(text.includes(`writes ${netplanFile} and runs netplan apply`), text);
  assert.ok(text.includes("enx00e04c680001 [USB] - link up - no IP"), text);
  assert.ok(text.includes("MAC 00:e0:4c:68:00:01"), text);
  assert.ok(!text.includes("pkexec (polkit) not found"), text);
  assert.ok(!text.includes(fileLine), text);
  assert.deepEqual((await buttons(s, section)).filter((b) => b === removeLabel), []);
  // The address follows the Keyence IP typed in the column.
  await setLabelled(s, column, "IP Address", "172.16.1.50");
  await waitFor("the suggested address", async () => (await addressField(s)) === "172.16.1.1/24");
  assert.deepEqual(newCalls(), [], "a status look runs no command line");
});

test("a refused administrator password is shown and leaves no setting", async (s) => {
  writeScript({ answers: { install: { exit_code: 126, output: "" } } });
  await clickButton(s, applyLabel, section);
  await waitText(s, "the error alert", `Writing ${netplanFile} was cancelled: the administrator password was not given.`);
  await dismissAlerts(s);
  const calls = newCalls();
  assert.equal(calls.length, 1, JSON.stringify(calls));
  assert.deepEqual(calls[0].argv.slice(0, 10), ["/scripted/bin/pkexec", "/scripted/bin/install", "-m", "600", "-o", "root", "-g", "root", "-T", "--"]);
  assert.ok(!fs.existsSync(netplanFile));
  assert.ok(!(await sectionText(s)).includes(fileLine));
});

test("Apply installs the netplan file through pkexec and runs netplan apply", async (s) => {
  writeScript();
  await clickButton(s, applyLabel, section);
  await waitText(s, "the success alert", `Fixed IP 172.16.1.1/24 set on enx00e04c680001 (${netplanFile}) and applied.`);
  await dismissAlerts(s);
  const calls = newCalls();
  assert.equal(calls.length, 2, JSON.stringify(calls));
  const [install, apply] = calls;
  assert.equal(install.argv.at(-1), netplanFile);
  assert.ok(install.staged.includes('    "enx00e04c680001":\n') && install.staged.includes('        - "172.16.1.1/24"\n'), install.staged);
  assert.ok(!fs.existsSync(install.argv.at(-2)), "the staged copy is removed");
  assert.deepEqual(apply.argv, ["/scripted/bin/pkexec", "/scripted/bin/netplan", "apply"]);
  assert.equal(fs.readFileSync(netplanFile, "utf8"), install.staged);
  await waitSection(s, "the setting-file line", (t) => t.includes(fileLine));
});

test("Remove asks first; Cancel keeps the file, the confirmed Remove takes it away", async (s) => {
  await clickButton(s, removeLabel, section);
  const confirm = `Remove ${netplanFile} and return the adapter to its default setting?`;
  await waitSection(s, "the confirmation", (t) => t.includes(confirm));
  assert.deepEqual((await buttons(s, section)).slice(-2), [removeLabel, "Cancel"]);
  await clickButton(s, "Cancel", section);
  await waitSection(s, "the confirmation gone", (t) => !t.includes(confirm));
  assert.deepEqual(newCalls(), []);
  assert.ok(fs.existsSync(netplanFile));

  await clickButton(s, removeLabel, section);
  await waitSection(s, "the confirmation", (t) => t.includes(confirm));
  await clickButton(s, removeLabel, section);
  await waitText(s, "the success alert", `Removed ${netplanFile}; the adapter is back to its default setting.`);
  await dismissAlerts(s);
  assert.deepEqual(
    newCalls().map((c) => c.argv),
    [
      ["/scripted/bin/pkexec", "/scripted/bin/rm", "-f", "--", netplanFile],
      ["/scripted/bin/pkexec", "/scripted/bin/netplan", "apply"],
    ],
  );
  assert.ok(!fs.existsSync(netplanFile));
  await waitSection(s, "the setting-file line gone", (t) => !t.includes(fileLine) && !t.includes(confirm));
  assert.deepEqual((await buttons(s, section)).filter((b) => b === removeLabel), []);
});

// The serial-access section belongs to the PLC column; here its commands go through the bridge.
test("the serial-access grant runs usermod through pkexec and then asks for a new login", async (s) => {
  const before = (await s.invoke("get_serial_access_status")).ok;
  assert.deepEqual(before, { supported: true, user: "operator", group: "dialout", active: false, needs_relogin: false, pkexec_available: true });
  const granted = await s.invoke("grant_serial_access");
  assert.equal(granted.ok, 'User "operator" was added to group "dialout". Log out and log in again (or restart the PC) to use USB serial ports.');
  assert.deepEqual(newCalls().map((c) => c.argv), [["/scripted/bin/pkexec", "/scripted/bin/usermod", "-aG", "dialout", "--", "operator"]]);
  const after = (await s.invoke("get_serial_access_status")).ok;
  assert.equal(after.needs_relogin, true);
});

await runSuite(tests, { binary });
