import { describe, expect, it } from "vitest";
import type { LastSnResult } from "../../commands/prepare";
import { PrepareController, type PrepareCommands } from "./prepareController";
import type { SaveOutcome } from "./prepareSave";
import { masterCells, matrices } from "./prepareFixtures";

const later = () => new Promise((r) => setTimeout(r, 0));

function setup(overrides: Partial<PrepareCommands> = {}, online = true) {
  const log: string[] = [];
  const saves: { payload: Record<string, string>; online: boolean; before: unknown }[] = [];
  let outcome: SaveOutcome = { kind: "saved" };
  const commands: PrepareCommands = {
    getDataForMappingOperation0390: async () => (log.push("mapping"), masterCells),
    readTbMaterData: async () => (log.push("mater file"), masterCells),
    getDataentryForm0390: async () => (log.push("layouts"), matrices),
    readTbBarcodeMatrix: async () => (log.push("layouts file"), matrices),
    resolveLastSn0390: async ({ partNumber }): Promise<LastSnResult> => {
      log.push(`resolve ${partNumber}`);
      return { found: true, last_sn: "0009", source: "database" } as LastSnResult;
    },
    reconnectDb: async () => log.push("reconnect"),
    savePreparedBatch: async (payload, isOnline, before) => {
      log.push("save");
      saves.push({ payload, online: isOnline, before });
      return outcome;
    },
    ...overrides,
  };
  const c = new PrepareController({
    commands,
    isDatabaseOnline: () => online,
    alert: (kind, message) => log.push(`${kind}: ${String(message)}`),
    loader: (on) => log.push(on ? "busy" : "idle"),
    t: (key, values) => `${key}${values ? " " + JSON.stringify(values) : ""}`,
    now: () => "2026-01-02 03:04:05",
  });
  let redraws = 0;
  c.subscribe(() => redraws++);
  return { c, log, saves, redraws: () => redraws, setOutcome: (o: SaveOutcome) => (outcome = o) };
}

describe("PrepareController", () => {
  it("loads online from the database, offline from the files, and a replaced load keeps nothing", async () => {
    const on = setup();
    await on.c.load();
    expect(on.log).toEqual(["busy", "mapping", "layouts", "idle"]);
    expect(on.c.loaded).toBe(true);
    expect(on.c.years.length).toBe(2);

    const off = setup({}, false);
    const first = off.c.load();
    off.c.close();
    await first;
    expect(off.c.loaded).toBe(false);
    expect(off.redraws()).toBe(0);
    await off.c.load();
    expect(off.log).toEqual(["busy", "mater file", "layouts file", "idle", "busy", "mater file", "layouts file", "idle"]);
    expect(off.c.loaded).toBe(true);
  });

  it("a part with a serial fills the serial fields in two redraws: the part, then its serial", async () => {
    const { c, log, redraws } = setup();
    await c.load();
    log.length = 0;
    const before = redraws();
    await c.choosePart("COVER 27");
    expect(log).toEqual(["busy", "resolve PN-27", "idle"]);
    expect(c.digit).toBe("27");
    expect(c.form["Part Number"]).toBe("PN-27");
    expect(c.form["Start Serial no."]).not.toBe("");
    expect(c.serialRequest).toBeNull();
    expect(redraws() - before).toBe(2);
  });

  it("no serial found, or the look-up fails: the serial dialog asks, with the failure as its status", async () => {
    const missing = setup({ resolveLastSn0390: async () => ({ found: false, last_sn: "", source: "" }) as unknown as LastSnResult });
    await missing.c.load();
    await missing.c.choosePart("COVER 27");
    expect(missing.c.serialRequest?.partNumber).toBe("PN-27");
    expect(missing.c.serialStatus).toBe("");
    missing.c.useSerial("00AB");
    expect(missing.c.serialRequest).toBeNull();
    expect(missing.c.form["Start Serial no."]).not.toBe("");

    const failing = setup({ resolveLastSn0390: () => Promise.reject("no route to the server") });
    await failing.c.load();
    await failing.c.choosePart("COVER 27");
    expect(failing.c.serialStatus).toBe("no route to the server");
    expect(failing.c.serialRequest?.newDigit).toBe("27");
  });

  it("a part without a layout: an error, no digit and no look-up", async () => {
    const { c, log } = setup();
    await c.load();
    log.length = 0;
    await c.choosePart("UNKNOWN DIGIT");
    expect(c.digit).toBe("");
    expect(c.form["Part Name"]).toBe("UNKNOWN DIGIT");
    expect(log).toEqual(['error: prepare0390.noLayout {"part":"UNKNOWN DIGIT","matrix":"Z-99"}']);
  });

  it("Save refuses missing fields with a new shake each time, then saves, empties the form and tells", async () => {
    const { c, log, saves } = setup();
    await c.load();
    await c.choosePart("HOUSING 23");
    log.length = 0;
    await c.save();
    await c.save();
    expect(c.errorFields).toContain("Batch Number");
    expect(c.shakeCounter).toBe(2);
    expect(saves).toEqual([]);

    c.change("Batch Number", "B-1");
    c.change("Stamping Date", "2026-01-02");
    c.change("2D Barcode Quantity", "12");
    c.change("Operate by", "op");
    log.length = 0;
    await c.save();
    expect(saves.length).toBe(1);
    expect(saves[0].payload["Batch Number"]).toBe("B-1");
    expect(saves[0].payload["Prepare 2D Date"]).toBe("2026-01-02 03:04:05");
    expect(log).toEqual(["busy", "save", "success: Saving data successfully.", "idle"]);
    expect(c.form).toEqual({});
    expect([c.errorFields, c.shakeCounter, c.generation]).toEqual([[], 0, true]);
  });

  it("a record file that failed after the database took the batch: the next Save says so to the save", async () => {
    const { c, saves, setOutcome } = setup();
    await c.load();
    await c.choosePart("HOUSING 23");
    for (const [field, value] of [["Batch Number", "B-2"], ["Stamping Date", "2026-01-02"], ["2D Barcode Quantity", "5"], ["Operate by", "op"]]) {
      c.change(field, value);
    }
    setOutcome({ kind: "fileFailedAfterDb", fileError: "disk full", saved: { batch: "B-2", key: "k" } });
    await c.save();
    setOutcome({ kind: "saved" });
    await c.save();
    expect(saves.map((s) => s.before)).toEqual([null, { batch: "B-2", key: "k" }]);
    c.reset();
    expect(c.generation).toBe(false);
    await later();
  });
});
