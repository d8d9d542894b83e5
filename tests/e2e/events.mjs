// Window tests of events between the page and the back end, against the test entry program
// (BRYL_BIN, default build/bryl-shell-entry, tests/e2e/shell_entry.cpp), whose own commands emit
// from a worker thread and report what the page emitted. Prints "N passed, N failed" last.
import assert from "node:assert/strict";
import path from "node:path";
import { repo, runSuite } from "./harness.mjs";

const binary = path.resolve(process.env.BRYL_BIN ?? path.join(repo, "build", "bryl-shell-entry"));

const tests = [];
const test = (name, fn, needs = null) => tests.push({ name, fn, needs });

test("events reach the page from a worker thread, and from the page the back end", async (s) => {
  const seen = await s.runAsync(`
    const got = [];
    const bridge = window.__BRYL__;
    const handler = bridge.transformCallback((e) => got.push(e.payload));
    const id = await bridge.invoke("plugin:event|listen", { event: "e2e-back", target: { kind: "Any" }, handler });
    await bridge.invoke("emit_from_worker", { event: "e2e-back", payload: { n: 1 } });
    for (let i = 0; i < 1000 && got.length < 1; i++) await new Promise((r) => setTimeout(r, 20));
    await bridge.invoke("plugin:event|unlisten", { event: "e2e-back", eventId: id });
    await bridge.invoke("emit_from_worker", { event: "e2e-back", payload: { n: 2 } });
    await new Promise((r) => setTimeout(r, 300));
    await bridge.invoke("plugin:event|emit", { event: "e2e-page-event", payload: "from the page" });
    return got;`);
  assert.deepEqual(seen, [{ n: 1 }]);
  assert.deepEqual(await s.invoke("page_events_seen"), { ok: ["from the page"] });
  assert.deepEqual(await s.invoke("plugin:event|listen", { event: "bad name!", handler: 1 }), {
    err: "invalid args for command plugin:event|listen: event names may hold only letters, digits, '-', '/', ':' and '_'",
  });
}, "page_events_seen");

await runSuite(tests, { binary, x11Input: null });
