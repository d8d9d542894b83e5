// What the window tests stand on: a display (Xvfb and a window manager when none is given),
// WebKitWebDriver on a free loopback port, isolated folders for the program, and sessions
// that start the real program.
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, "../..");
const require = createRequire(path.join(repo, "frontend", "package.json"));
const { WebDriver } = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Bounds on waiting for another process to start (the display, the window manager, the driver,
// the program and its page, the stand-ins) or to end: they only end a hang, so they hold on a
// machine several times slower than a quiet one (the cross build may run beside the suites).
export const START_BOUND_MS = 60000;
export const STOP_BOUND_MS = 60000;

export async function waitFor(what, check, timeoutMs = 10000, stepMs = 50) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(stepMs);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function stopChild(child) {
  if (child && child.exitCode === null && child.signalCode === null) {
    try {
      process.kill(child.pid, "SIGTERM");
    } catch {}
  }
}

export class Harness {
  // `env`: variables changed for the program after the harness's own; undefined removes one.
  constructor({ binary, x11Input, env = {} }) {
    this.binary = binary;
    this.x11Input = x11Input;
    this.children = [];
    this.env = { ...process.env };
    this.envChanges = env;
  }

  async start() {
    this.home = fs.mkdtempSync(path.join(os.tmpdir(), "bryl-e2e-"));
    const app = path.join(this.home, "app");
    this.programFolder = app;
    fs.mkdirSync(app, { recursive: true });
    // APPIMAGE counts only when it names an existing file; the program folder is then `app`,
    // so settings and logs stay in this folder and never land beside the build.
    fs.writeFileSync(path.join(app, "bryl"), "");
    Object.assign(this.env, {
      HOME: this.home,
      XDG_DATA_HOME: path.join(this.home, "data"),
      XDG_CACHE_HOME: path.join(this.home, "cache"),
      XDG_CONFIG_HOME: path.join(this.home, "config"),
      XDG_RUNTIME_DIR: path.join(this.home, "runtime"),
      LOCALAPPDATA: path.join(this.home, "localappdata"),
      APPIMAGE: path.join(app, "bryl"),
      NO_AT_BRIDGE: "1",
      GTK_A11Y: "none",
    });
    for (const [name, value] of Object.entries(this.envChanges)) {
      if (value === undefined) delete this.env[name];
      else this.env[name] = value;
    }
    if (this.env.XDG_RUNTIME_DIR) fs.mkdirSync(this.env.XDG_RUNTIME_DIR, { mode: 0o700 });
    if (!process.env.DISPLAY) await this.startDisplay();
    if (this.x11Input && !this.hasWindowManager()) await this.startWindowManager();
    await this.startDriver();
  }

  async startDisplay() {
    let n = 90;
    while (fs.existsSync(`/tmp/.X11-unix/X${n}`) || fs.existsSync(`/tmp/.X${n}-lock`)) n++;
    const xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      stdio: "ignore",
    });
    this.children.push(xvfb);
    await waitFor("Xvfb", () => fs.existsSync(`/tmp/.X11-unix/X${n}`), START_BOUND_MS);
    this.env.DISPLAY = `:${n}`;
  }

  hasWindowManager() {
    try {
      execFileSync(this.x11Input, ["wm"], { env: this.env, stdio: "ignore" });
      return true;
    } catch {
      return false;
    }
  }

  // A window manager, as on the operator's desktop: close keys, maximise and move.
  // An openbox that gives up at once (the display not yet taking clients on a loaded machine) is
  // started again within the same bound; its own words go into the failure.
  async startWindowManager() {
    const end = Date.now() + START_BOUND_MS;
    let said = "";
    let wm = null;
    while (Date.now() < end) {
      if (!wm || wm.exitCode !== null || wm.signalCode !== null) {
        wm = spawn("openbox", ["--sm-disable"], { env: this.env, stdio: ["ignore", "ignore", "pipe"] });
        wm.stderr.on("data", (d) => (said = (said + d).slice(-2000)));
        this.children.push(wm);
      }
      if (this.hasWindowManager()) return;
      await sleep(100);
    }
    throw new Error(`timed out waiting for the window manager (openbox said: ${said.trim() || "nothing"})`);
  }

  async startDriver() {
    this.port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${this.port}`], {
      env: this.env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    this.driverLog = "";
    driver.stderr.on("data", (d) => (this.driverLog += d));
    this.children.push(driver);
    await waitFor("WebKitWebDriver", () =>
      new Promise((resolve) => {
        const socket = net.connect(this.port, "127.0.0.1", () => {
          socket.end();
          resolve(true);
        });
        socket.on("error", () => resolve(false));
      }),
      START_BOUND_MS,
    );
  }

  // A session on a freshly started program; the page is loaded when this returns.
  async session() {
    const executor = new Executor(new HttpClient(`http://127.0.0.1:${this.port}`));
    const driver = await WebDriver.createSession(executor, {
      "webkitgtk:browserOptions": { binary: this.binary, args: ["--automation"] },
    });
    await driver.manage().setTimeouts({ script: 15000 });
    await waitFor("the page's bridge", () => driver.executeScript("return !!window.__BRYL__ && document.readyState === 'complete'"), START_BOUND_MS);
    return new Session(driver, this);
  }

  selenium() {
    return require("selenium-webdriver");
  }

  seleniumHttp() {
    return require("selenium-webdriver/http");
  }

  x11(...args) {
    return execFileSync(this.x11Input, args, { env: this.env, encoding: "utf8" }).trim();
  }

  async stop() {
    for (const child of this.children.reverse()) stopChild(child);
    await sleep(200);
    // A program still on its way out may write into its cache while the folder goes.
    try {
      fs.rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.log(`# the test folder ${this.home} was left behind: ${error.message}`);
    }
  }
}

export class Session {
  constructor(driver, harness) {
    this.driver = driver;
    this.harness = harness;
  }

  // {ok: value} or {err: text}, as the page's invoke settles.
  invoke(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__BRYL__.invoke(arguments[0], arguments[1]).then(
         (v) => done({ ok: v === undefined ? null : v }),
         (e) => done({ err: typeof e === "string" ? e : String(e) }));`,
      cmd,
      args,
    );
  }

  run(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  runAsync(body, ...args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => { ${body} })().then(done, (e) => done({ thrown: String(e) }));`,
      ...args,
    );
  }

  geometry() {
    const [x, y, width, height] = this.harness.x11("geometry", "BRYL Tracability").split(" ").map(Number);
    return { x, y, width, height };
  }

  async end() {
    try {
      await this.driver.quit();
    } catch {}
  }
}

// Runs the tests in order on one window session, reopening it after a test that ended it or
// failed. A test naming `needs` calls that command; a program without it fails the test as an
// unexpected skip, since no window test may go unrun. Prints one line per test and
// "N passed, N failed" last, then exits; a run in which no test ran fails. `prepare` gets the
// harness once its folders exist and before the first program starts; `env` changes the program's
// environment (see Harness).
export async function runSuite(tests, { binary, x11Input = null, only = process.env.BRYL_E2E_ONLY, prepare = null, env = {} }) {
  const harness = new Harness({ binary, x11Input, env });
  let passed = 0;
  let failed = 0;
  const chosen = only === undefined ? tests : tests.filter(({ name }) => only !== "" && name.includes(only));
  if (only !== undefined) {
    console.log(`BRYL_E2E_ONLY=${JSON.stringify(only)} picks ${chosen.length} of the ${tests.length} tests`);
  }
  // An empty filter is one left set by mistake, not a wish to run everything.
  const nothing =
    only === "" ? "BRYL_E2E_ONLY is set but empty: unset it to run every test"
    : chosen.length === 0 ? "no test to run: unset BRYL_E2E_ONLY or give part of a test's name"
    : null;
  if (nothing) {
    console.log(`not ok - ${nothing}\n0 passed, 1 failed`);
    process.exit(1);
  }
  try {
    if (!fs.existsSync(binary)) throw new Error(`no program at ${binary} (set BRYL_BIN)`);
    await harness.start();
    if (prepare) await prepare(harness);
    let session = null;
    const commands = new Map();
    for (const { name, fn, needs } of chosen) {
      try {
        session ??= await harness.session();
        if (needs && !commands.has(needs)) {
          const probe = await session.invoke(needs, {});
          commands.set(needs, probe.err !== `Command ${needs} not found`);
        }
        if (needs && !commands.get(needs)) {
          failed++;
          console.log(`not ok - ${name}\n  skipped, and no skip was expected: ${binary} has no command ${needs}`);
          continue;
        }
        const outcome = await fn(session, harness);
        if (outcome === "session ended") session = null;
        passed++;
        console.log(`ok - ${name}`);
      } catch (error) {
        failed++;
        console.log(`not ok - ${name}\n  ${String(error?.stack ?? error).split("\n").slice(0, 6).join("\n  ")}`);
        if (session) await session.end();
        session = null;
      }
    }
    if (session) await session.end();
  } catch (error) {
    failed++;
    console.log(`not ok - the window test harness\n  ${error?.stack ?? error}\n  ${harness.driverLog ?? ""}`);
  } finally {
    if (harness.home) await harness.stop();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}
