// The window tests: drive the real program (BRYL_BIN, default build/bryl) through
// WebKitWebDriver under Xvfb, with real X input where the window manager must take part.
// Prints one line per test and "N passed, N failed" last; exits non-zero on a failure.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repo, runSuite, sleep, waitFor } from "./harness.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl"));
const x11Input = path.resolve(process.env.BRYL_X11_INPUT ?? path.join(path.dirname(binary), "bryl-x11-input"));

const tests = [];
const test = (name, fn, needs = null) => tests.push({ name, fn, needs });

const TITLE = "BRYL Tracability";

async function windowState(s) {
  return s.harness.x11("state", TITLE).split("\n").filter(Boolean);
}

async function restoreWindow(s) {
  s.harness.x11("activate", TITLE);
  if ((await s.invoke("plugin:window|is_maximized", { label: "main" })).ok) {
    await s.invoke("plugin:window|toggle_maximize", { label: "main" });
  }
  await waitFor("a restored window", async () => !(await s.invoke("plugin:window|is_maximized", { label: "main" })).ok);
  await sleep(200);
}

test("the page mounts and shows the version from get_app_version", async (s) => {
  const text = await waitFor("the version in the page", async () => {
    const t = await s.run("return document.getElementById('root').innerText");
    return t.includes("v0.3.3") && t;
  });
  assert.match(text, /v0\.3\.3/);
  assert.equal(await s.run("return document.querySelector('script[type=module]').getAttribute('src').startsWith('./assets/index-')"), true);
  assert.equal(await s.run("return location.href"), "bryl://localhost/index.html");
});

test("window main opens 1200 x 800, frameless, titled for the taskbar", async (s) => {
  const g = s.geometry();
  assert.deepEqual([g.width, g.height], [1200, 800]);
  assert.deepEqual(await s.invoke("plugin:window|is_decorated", { label: "main" }), { ok: false });
  assert.deepEqual(await s.invoke("plugin:window|title", { label: "main" }), { ok: TITLE });
  assert.deepEqual(await s.invoke("plugin:window|inner_size", { label: "main" }), { ok: { width: 1200, height: 800 } });
});

test("program commands are dispatched and unknown names fail with not found", async (s) => {
  assert.deepEqual(await s.invoke("get_app_version"), { ok: "0.3.3" });
  assert.deepEqual(await s.invoke("no_such_command", {}), { err: "Command no_such_command not found" });
});

test("built-in operations outside the grants are refused by the ACL", async (s) => {
  for (const [name, args] of [
    ["plugin:window|set_title", { label: "main", value: "other" }],
    ["plugin:window|hide", { label: "main" }],
    ["plugin:webview|create_webview_window", {}],
    ["plugin:opener|open_url", { url: "https://127.0.0.1/" }],
    ["plugin:opener|open_path", { path: "/" }],
  ]) {
    assert.deepEqual(await s.invoke(name, args), { err: `Command ${name} not allowed by ACL` });
  }
  assert.deepEqual(await s.invoke("plugin:window|title", { label: "main" }), { ok: TITLE });
  assert.equal(s.geometry().width, 1200);
});

test("a granted operation the shell lacks answers not found; granted ones run", async (s) => {
  assert.deepEqual(await s.invoke("plugin:menu|new", {}), { err: "Command plugin:menu|new not found" });
  assert.deepEqual(await s.invoke("plugin:app|version", {}), { ok: "0.3.3" });
  assert.deepEqual(await s.invoke("plugin:app|identifier", {}), { ok: "com.drelmovant.bryl" });
  assert.deepEqual(await s.invoke("plugin:window|set_resizable", { label: "main", value: false }), { ok: null });
  assert.deepEqual(await s.invoke("plugin:window|is_resizable", { label: "main" }), { ok: false });
  await s.invoke("plugin:window|set_resizable", { label: "main", value: true });
});

const closeListener = `
  window.__closes = 0;
  const bridge = window.__BRYL__;
  const handler = bridge.transformCallback(() => window.__closes++);
  await bridge.invoke("plugin:event|listen", { event: "bryl://close-requested", target: { kind: "Window", label: "main" }, handler });
  return true;`;

test("Alt+F4 leaves the window open and hands the close request to the page", async (s) => {
  await s.runAsync(closeListener);
  s.harness.x11("activate", TITLE);
  s.harness.x11("key", "F4", "Alt_L");
  await waitFor("the close request in the page", () => s.run("return window.__closes === 1"), 5000);
  await sleep(300);
  assert.equal(s.geometry().width, 1200);
  assert.deepEqual(await s.invoke("get_app_version"), { ok: "0.3.3" });
  // The granted close operation takes the same road.
  assert.deepEqual(await s.invoke("plugin:window|close", { label: "main" }), { ok: null });
  await waitFor("the second close request", () => s.run("return window.__closes === 2"), 5000);
  assert.equal(s.geometry().width, 1200);
});

test("minimise, toggle maximise and the drag region's maximise toggle", async (s) => {
  await restoreWindow(s);
  await s.invoke("plugin:window|toggle_maximize", { label: "main" });
  await waitFor("maximised", async () => (await s.invoke("plugin:window|is_maximized", { label: "main" })).ok === true);
  await s.invoke("plugin:window|internal_toggle_maximize", { label: "main" });
  await waitFor("restored", async () => (await s.invoke("plugin:window|is_maximized", { label: "main" })).ok === false);
  await s.invoke("plugin:window|minimize", { label: "main" });
  await waitFor("minimised", async () => (await windowState(s)).includes("_NET_WM_STATE_HIDDEN"));
  assert.deepEqual(await s.invoke("plugin:window|is_minimized", { label: "main" }), { ok: true });
  await restoreWindow(s);
});

test("a press on the drag region moves the window, a double click maximises, a child does neither", async (s) => {
  await restoreWindow(s);
  await s.run(`
    const bar = document.createElement("div");
    bar.setAttribute("data-bryl-drag-region", "");
    bar.style.cssText = "position:fixed;left:0;top:0;width:100%;height:40px;z-index:99999;background:#123";
    const child = document.createElement("button");
    child.textContent = "child";
    child.style.cssText = "position:absolute;left:20px;top:5px;width:100px;height:30px";
    bar.appendChild(child);
    document.body.appendChild(bar);`);
  const before = s.geometry();
  s.harness.x11("drag", String(before.x + 70), String(before.y + 20), String(before.x + 170), String(before.y + 80));
  assert.deepEqual(s.geometry(), before, "a press on the child must not move the window");
  s.harness.x11("drag", String(before.x + 600), String(before.y + 20), String(before.x + 750), String(before.y + 100));
  const moved = await waitFor("the moved window", () => {
    const g = s.geometry();
    return g.x !== before.x && g;
  });
  // The move starts with the first motion, so it follows all of the drag but its first step.
  assert.ok(moved.x - before.x > 100 && moved.y - before.y > 50, JSON.stringify({ before, moved }));
  s.harness.x11("click", String(moved.x + 600), String(moved.y + 20), "2");
  await waitFor("maximised by the double click", async () => (await s.invoke("plugin:window|is_maximized", { label: "main" })).ok === true);
  await restoreWindow(s);
});

test("the window resizes from its edges", async (s) => {
  await restoreWindow(s);
  const before = s.geometry();
  const x = before.x + before.width - 2;
  const y = before.y + before.height - 2;
  s.harness.x11("drag", String(x), String(y), String(x + 100), String(y + 60));
  const after = await waitFor("the resized window", () => {
    const g = s.geometry();
    return g.width !== before.width && g;
  });
  assert.deepEqual([after.width, after.height], [before.width + 100, before.height + 60]);
});

test("keyboard zoom keys do not zoom the page", async (s) => {
  s.harness.x11("activate", TITLE);
  const width = await s.run("return window.innerWidth");
  s.harness.x11("key", "plus", "Control_L");
  s.harness.x11("key", "equal", "Control_L");
  await sleep(300);
  assert.equal(await s.run("return window.innerWidth"), width);
});

test("the page never navigates away from its own origin", async (s) => {
  await s.run("location.href = 'http://127.0.0.1:9/elsewhere'");
  await sleep(500);
  assert.equal(await s.run("return location.href"), "bryl://localhost/index.html");
});

test("a real click on a link with a target opens no window", async (s) => {
  await restoreWindow(s);
  // A script's window.open never gets past WebKit's pop-up blocker, and the bridge hands web
  // links to the opener; a click on a link to the page itself does neither, so only the
  // program's own refusal keeps the second window away.
  await s.run(`
    const link = document.createElement("a");
    link.href = "index.html?second-window";
    link.target = "_blank";
    link.textContent = "elsewhere";
    link.style.cssText = "position:fixed;left:0;top:300px;width:300px;height:60px;z-index:99999;background:#fc0";
    document.body.appendChild(link);
    window.__linkClicks = 0;
    link.addEventListener("click", () => window.__linkClicks++);`);
  const g = s.geometry();
  s.harness.x11("click", String(g.x + 150), String(g.y + 330));
  await waitFor("the click on the link", () => s.run("return window.__linkClicks === 1"), 5000);
  await sleep(1000);
  assert.equal((await s.driver.getAllWindowHandles()).length, 1);
  assert.equal(await s.run("return location.href"), "bryl://localhost/index.html");
});

test("the asset protocol reads local files whole and by range, refusing '..'", async (s) => {
  const dir = fs.mkdtempSync(path.join(s.harness.home, "assets "));
  const file = path.join(dir, "warn: a\\b c.wav");
  const bytes = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251));
  fs.writeFileSync(file, bytes);
  const result = await s.runAsync(`
    const url = window.__BRYL__.convertFileSrc(arguments[0]);
    const whole = await fetch(url);
    const body = new Uint8Array(await whole.arrayBuffer());
    const part = await fetch(url, { headers: { Range: "bytes=10-19" } });
    const partBody = Array.from(new Uint8Array(await part.arrayBuffer()));
    const beyond = await fetch(url, { headers: { Range: "bytes=5000-" } });
    const dotted = await fetch(window.__BRYL__.convertFileSrc(arguments[1]));
    return { url, status: whole.status, type: whole.headers.get("content-type"), size: body.length, sum: body.reduce((a, b) => a + b, 0),
             partStatus: part.status, range: part.headers.get("content-range"), partBody,
             beyond: beyond.status, dotted: dotted.status, dottedSize: (await dotted.arrayBuffer()).byteLength };`,
    file, `${dir}/../${path.basename(dir)}/${path.basename(file)}`);
  assert.equal(result.url, "asset://localhost/" + encodeURIComponent(file));
  assert.equal(result.status, 200);
  assert.equal(result.type, "audio/wav");
  assert.equal(result.size, 1000);
  assert.equal(result.sum, bytes.reduce((a, b) => a + b, 0));
  assert.equal(result.partStatus, 206);
  assert.equal(result.range, "bytes 10-19/1000");
  assert.deepEqual(result.partBody, Array.from(bytes.subarray(10, 20)));
  assert.equal(result.beyond, 416);
  assert.deepEqual([result.dotted, result.dottedSize], [403, 0]);
});

test("local storage survives a restart", async (s, harness) => {
  await s.run("localStorage.setItem('bryl.e2e', 'kept across runs')");
  // kill_app never answers; the process ends under the driver.
  await s.run("setTimeout(() => window.__BRYL__.invoke('kill_app', {}), 50)");
  await sleep(1500);
  await s.end();
  const again = await harness.session();
  try {
    assert.equal(await again.run("return localStorage.getItem('bryl.e2e')"), "kept across runs");
    const folder = path.join(harness.env.XDG_DATA_HOME, "com.drelmovant.bryl");
    assert.ok(fs.existsSync(folder), `the webview data folder ${folder} exists`);
  } finally {
    await again.end();
  }
  return "session ended";
});

await runSuite(tests, { binary, x11Input });
