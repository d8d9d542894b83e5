import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BatchRow } from "../../commands/station";
import { testRules } from "../../testing/scanRules";
import { ScanController, type ScanCommands, type ScanPageDeps } from "./scanController";

const record: BatchRow = {
  ID: "17",
  "Batch Number": "B-001",
  "Oven Time Out Record": "2026-12-16 08:00:00",
  "EXP_TIME_Last 2DSCAN": "1900-01-01 00:00:00",
  "Start Serial no.": "0001",
  "Input 2D Barcode (Start)": "X".repeat(27),
  "Part Number": "PN123",
};
const offlineRecord: BatchRow = { ...record, ID: null, Flag: "db-off" };

interface Fixture {
  controller: ScanController;
  calls: { cmd: string; args: any }[];
  alerts: [string, unknown][];
  online: { value: boolean };
  answers: Partial<Record<keyof ScanCommands, (args: any) => unknown>>;
  unsaved: { value: boolean };
}

function fixture(options: { online?: boolean; answers?: Fixture["answers"] } = {}): Fixture {
  const calls: Fixture["calls"] = [];
  const alerts: Fixture["alerts"] = [];
  const online = { value: options.online ?? true };
  const unsaved = { value: false };
  const answers: Fixture["answers"] = {
    getDataBatchSn: () => [record],
    readLogFile: () => [{ ...offlineRecord, "Batch Number": "OTHER" }, offlineRecord],
    getDataentryForm0390: () => [],
    readTbBarcodeMatrix: () => [],
    readJsonLimitFile: () => ({ Angle: { Min: "0", Max: "10" } }),
    checkFileOperationIsOpen: () => false,
    checkFileBarcodeIsOpen: () => false,
    getScannedWarnCriteria: () => ({ order: [], plc_alert: {}, plc_alert_trigger_mismatch: true }),
    getScannedWarnSound: () => ({ preset: "none", custom_path: "" }),
    ...options.answers,
  };
  const commands = new Proxy({} as ScanCommands, {
    get: (_, cmd: string) => async (args: unknown) => {
      calls.push({ cmd, args });
      const answer = answers[cmd as keyof ScanCommands];
      if (answer) return answer(args);
      return cmd.startsWith("set") || cmd.startsWith("stop") ? null : "success";
    },
  });
  const deps: ScanPageDeps = {
    commands,
    rules: testRules(),
    isDatabaseOnline: () => online.value,
    alert: (kind, message) => alerts.push([kind, message]),
    loader: () => {},
    t: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    playWarningSound: () => calls.push({ cmd: "sound", args: null }),
    setWarnSound: () => {},
    setUnsaved: (on) => (unsaved.value = on),
    focusScan: () => {},
  };
  return { controller: new ScanController(deps), calls, alerts, online, answers, unsaved };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};
const saves = (f: Fixture) => f.calls.filter((c) => /0500$/.test(c.cmd));
const names = (f: Fixture) => saves(f).map((c) => c.cmd);

async function loaded(f: Fixture, batch = "B-001") {
  f.controller.setBatchNumber(batch);
  f.controller.getData();
  await flush();
  expect(f.controller.loaded).not.toBeNull();
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("per-row save (Auto Load)", () => {
  it("stores each row once, online in the four calls' order, and not again when the database status changes", async () => {
    const f = fixture();
    await loaded(f);
    f.controller.network("CODE-1\r\n");
    await flush();
    expect(names(f)).toEqual([
      "insertBarcodeReading0500",
      "insertBarcodeFileFromOperation0500",
      "updateDbFromOperation0500",
      "updateFileFromOperation0500",
    ]);
    const row = f.controller.table.row(0)!;
    expect(saves(f)[0].args.data).toEqual([["B-001", "CODE-1", "17", row.timestamp, "PASS"]]);
    expect(saves(f)[2].args).toEqual({ id: "17", value1: "CODE-1", value2: row.timestamp, value3: "", value4: "12" });
    expect(saves(f)[3].args).toMatchObject({ fileName: "Record_2026_12_16.csv", batchNumber: "B-001", flag: "db-on" });

    const before = saves(f).length;
    f.online.value = false;
    f.online.value = true;
    await flush();
    expect(saves(f).length).toBe(before);
  });

  it("keeps a batch loaded offline on the record files when the database comes back", async () => {
    const f = fixture({ online: false });
    await loaded(f);
    expect(f.calls.some((c) => c.cmd === "readLogFile")).toBe(true);
    f.online.value = true;
    f.controller.network("CODE-1");
    await flush();
    expect(names(f)).toEqual(["insertBarcodeFileFromOperation0500", "updateFileFromOperation0500"]);
    expect(saves(f)[0].args.flag).toBe("db-off");
    expect(saves(f)[0].args.data[0][2]).toBe("-");
    expect(saves(f)[1].args.flag).toBe("db-off");

    f.controller.setOperator("op1");
    await f.controller.saveData();
    expect(saves(f).slice(2).map((c) => [c.cmd, c.args.flag])).toEqual([
      ["insertBarcodeFileFromOperation0500", "db-off"],
      ["updateFileFromOperation0500", "db-off"],
    ]);
  });

  it("stops a row's save at the first failure and shows the help text for a record not on this PC", async () => {
    const f = fixture({ answers: { insertBarcodeFileFromOperation0500: () => Promise.reject("RECORD_NOT_ON_THIS_PC") } });
    await loaded(f);
    f.controller.network("CODE-1");
    await flush();
    expect(names(f)).toEqual(["insertBarcodeReading0500", "insertBarcodeFileFromOperation0500"]);
    expect(f.alerts).toEqual([["error", "alerts.recordNotOnThisPc"]]);
    expect(f.controller.table.length).toBe(1);
  });
});

describe("guards of a loaded batch", () => {
  it("refuses to switch Auto Load while the table holds rows, and the Batch Number while a batch is loaded", async () => {
    const f = fixture();
    f.controller.setAutoLoad(false);
    f.controller.setAutoLoad(true);
    await loaded(f);
    f.controller.setBatchNumber("B-999");
    expect(f.controller.batchNumber).toBe("B-001");
    f.controller.network("CODE-1");
    f.controller.setAutoLoad(false);
    expect(f.controller.autoLoad).toBe(true);
  });

  it("asks before a further Get Data drops unsaved rows; No keeps them, Yes loads afresh", async () => {
    const f = fixture();
    await loaded(f);
    f.controller.network("CODE-1");
    const lookups = () => f.calls.filter((c) => c.cmd === "getDataBatchSn").length;
    f.controller.getData();
    expect(f.controller.askDropRows).toBe(true);
    f.controller.answerDropRows(false);
    await flush();
    expect([f.controller.table.length, lookups()]).toEqual([1, 1]);
    f.controller.getData();
    f.controller.answerDropRows(true);
    await flush();
    expect([f.controller.table.length, lookups()]).toEqual([0, 2]);
  });
});

describe("Get Data", () => {
  it("offers to run again when the batch was scanned before, and refuses a batch without oven time-out", async () => {
    const scanned = fixture({ answers: { getDataBatchSn: () => [{ ...record, "EXP_TIME_Last 2DSCAN": " 2026-12-15 10:00:00 " }] } });
    scanned.controller.setBatchNumber("B-001");
    scanned.controller.getData();
    await flush();
    expect(scanned.controller.rescan?.time).toBe("2026-12-15 10:00:00");
    expect(scanned.controller.loaded).toBeNull();
    await scanned.controller.answerRescan(true);
    expect(scanned.controller.loaded).not.toBeNull();

    const noOven = fixture({ answers: { getDataBatchSn: () => [{ ...record, "Oven Time Out Record": "" }] } });
    noOven.controller.setBatchNumber("B-001");
    noOven.controller.getData();
    await flush();
    expect(noOven.controller.loaded).toBeNull();
    expect(noOven.alerts).toEqual([["error", "op0500.noOven"]]);
  });

  it("shows a failed look-up with its place unknown", async () => {
    const f = fixture({ answers: { getDataBatchSn: () => Promise.reject("Database not connected") } });
    f.controller.setBatchNumber("B-001");
    f.controller.getData();
    await flush();
    expect(f.alerts).toEqual([["error", "Database not connected (Location unknown)"]]);
  });
});

describe("Save Data", () => {
  it("sends every row and the summary with Auto Load off, then empties the page", async () => {
    const f = fixture();
    f.controller.setAutoLoad(false);
    await loaded(f);
    for (const code of ["A1", "A2", "BAD-CHAR!", "No 2D Label", "A1"]) f.controller.network(code);
    expect(saves(f)).toEqual([]);
    await f.controller.saveData();
    expect(saves(f)).toEqual([]);
    expect(f.controller.operatorShake).toBe(1);

    f.controller.setOperator("  operator-name-too-long ");
    expect(f.controller.operator).toBe("operator-n");
    await f.controller.saveData();
    const data = saves(f)[0].args.data;
    expect(data.map((row: string[]) => row[4])).toEqual([
      "PASS",
      "PASS",
      "Invalid Character",
      "No 2D Label",
      "Duplicate QR Code",
      "Total = 5 | Passed = 2 | Failed = 3",
    ]);
    expect(data[5].slice(0, 3)).toEqual(["", "", "17"]);
    expect(names(f)).toEqual([
      "insertBarcodeReading0500",
      "insertBarcodeFileFromOperation0500",
      "updateDbFromOperation0500",
      "updateFileFromOperation0500",
    ]);
    expect(saves(f)[2].args.value1).toBe("A1");
    expect(f.alerts.at(-1)).toEqual(["success", "Saving data successfully."]);
    expect([f.controller.loaded, f.controller.batchNumber, f.controller.table.length, f.unsaved.value]).toEqual([null, "", 0, false]);
    expect(f.calls.some((c) => c.cmd === "stopPlcConnection")).toBe(true);
  });

  it.each([
    ["online", true, ["insertBarcodeReading0500", "insertBarcodeFileFromOperation0500", "updateDbFromOperation0500", "updateFileFromOperation0500"], "db-on"],
    ["offline", false, ["insertBarcodeFileFromOperation0500", "updateFileFromOperation0500"], "db-off"],
  ])("with Auto Load on (%s) sends the summary and the last row's values with the operator typed just before", async (_, isOnline, calls, flag) => {
    const f = fixture({ online: isOnline });
    await loaded(f);
    f.controller.network("A1");
    f.controller.network("A2");
    await flush();
    await vi.waitUntil(() => saves(f).filter((c) => c.cmd === "updateFileFromOperation0500").length === 2);
    expect(saves(f).every((c) => c.args.value3 === undefined || c.args.value3 === "")).toBe(true);
    f.controller.setOperator("op-late");
    const before = saves(f).length;
    await f.controller.saveData();
    const saved = saves(f).slice(before);
    expect(saved.map((c) => c.cmd)).toEqual(calls);
    expect(saved[0].args.data.map((row: string[]) => row[4])).toEqual(["Total = 2 | Passed = 2 | Failed = 0"]);
    const update = saved.at(-1)!.args;
    expect([update.value1, update.value3, update.batchNumber, update.flag]).toEqual(["A2", "op-late", "B-001", flag]);
    if (isOnline) expect([saved[2].args.id, saved[2].args.value1, saved[2].args.value3]).toEqual(["17", "A2", "op-late"]);
    expect(f.alerts.at(-1)).toEqual(["success", "Saving data successfully."]);
  });

  it("with Auto Load on stops at a failed call and keeps the page", async () => {
    const f = fixture({ answers: { insertBarcodeFileFromOperation0500: (args) => (args.data.length === 1 && args.data[0][0] === "" ? "Disk full" : "success") } });
    await loaded(f);
    f.controller.network("A1");
    await flush();
    f.controller.setOperator("op");
    const before = saves(f).length;
    await f.controller.saveData();
    expect(saves(f).slice(before).map((c) => c.cmd)).toEqual(["insertBarcodeReading0500", "insertBarcodeFileFromOperation0500"]);
    expect(saves(f)[before].args.data).toEqual([["", "", "17", f.controller.table.row(0)!.timestamp, "Total = 1 | Passed = 1 | Failed = 0"]]);
    expect(f.alerts.at(-1)).toEqual(["error", "Disk full"]);
    expect(f.controller.table.length).toBe(1);
  });
});

describe("Save Data after a burst with Auto Load", () => {
  it.each([
    ["goes through", () => "success", "success"],
    ["fails", () => Promise.reject("Disk full"), "error"],
  ])("waits for a slow pending row store that %s before it writes the summary", async (_, lastStore, outcome) => {
    let releaseLastStore: () => void = () => {};
    const lastStoreHeld = new Promise((resolve) => (releaseLastStore = () => resolve(lastStore())));
    const f = fixture({ answers: { updateFileFromOperation0500: (args) => (args.value1 === "A2" ? lastStoreHeld : "success") } });
    await loaded(f);
    f.controller.network("A1");
    f.controller.network("A2");
    f.controller.setOperator("op");
    const saving = f.controller.saveData();
    await vi.waitUntil(() => saves(f).some((c) => c.cmd === "updateFileFromOperation0500" && c.args.value1 === "A2"));
    await flush();
    const isSummary = (c: { args: any }) => c.args.data?.[0]?.[4]?.startsWith("Total = ");
    expect(saves(f).some(isSummary)).toBe(false);
    expect(f.alerts).toEqual([]);

    releaseLastStore();
    await saving;
    const summaries = saves(f).filter(isSummary);
    if (outcome === "success") {
      expect(saves(f).slice(-3).map((c) => [c.cmd, c.args.value1 ?? c.args.data[0][4]])).toEqual([
        ["insertBarcodeFileFromOperation0500", "Total = 2 | Passed = 2 | Failed = 0"],
        ["updateDbFromOperation0500", "A2"],
        ["updateFileFromOperation0500", "A2"],
      ]);
      expect(summaries.map((c) => c.cmd)).toEqual(["insertBarcodeReading0500", "insertBarcodeFileFromOperation0500"]);
      expect(f.alerts).toEqual([["success", "Saving data successfully."]]);
      expect(f.controller.loaded).toBeNull();
    } else {
      expect(summaries).toEqual([]);
      expect(f.alerts.map(([kind]) => kind)).toEqual(["error", "error"]);
      expect(f.alerts.at(-1)).toEqual(["error", "Disk full"]);
      expect(f.controller.table.length).toBe(2);
    }
  });
});

describe("one scan", () => {
  it("drops scans while a record file is open, naming its folder, and takes them again once it is closed", async () => {
    let barcodeOpen = true;
    const f = fixture({ answers: { checkFileBarcodeIsOpen: () => barcodeOpen } });
    await loaded(f);
    f.controller.network("A1");
    expect(f.alerts).toEqual([["error", "The record file 'BRYL_Barcode_Records/Record_2026_12_16.csv' is currently open, please close it before scanning."]]);
    expect(f.controller.table.length).toBe(0);
    barcodeOpen = false;
    await vi.advanceTimersByTimeAsync(3000);
    f.controller.network("A1");
    expect(f.controller.table.length).toBe(1);
  });

  it("warns by dialog and sound for angle and duplicate, by the shell's alert for the others; a failed angle may be read once more", async () => {
    const f = fixture();
    await loaded(f);
    f.controller.network("BAD-ANGLE,12.5");
    expect(f.controller.shownAngle).toBe(12.5);
    f.controller.network("BAD-ANGLE");
    f.controller.network("BAD-ANGLE");
    f.controller.network("BAD-CHAR!");
    f.controller.network("OLD-PART");
    expect(f.controller.table.all().map((r) => r.status)).toEqual([
      "Angle is failed",
      "Angle is failed",
      "Duplicate QR Code",
      "Invalid Character",
      "Exposure Time Failed",
    ]);
    expect(f.controller.warnings).toEqual(["Angle is failed", "Angle is failed", "Duplicate QR Code"]);
    expect(f.calls.filter((c) => c.cmd === "sound").length).toBe(3);
    expect(f.alerts).toEqual([["warn", "Invalid character(s) found: !"]]);
  });

  it("pulses the alert output for the checks the settings mark, and a pass switches it off", async () => {
    const f = fixture({ answers: { getScannedWarnCriteria: () => ({ order: [], plc_alert: { invalid_character: true }, plc_alert_trigger_mismatch: true }) } });
    await f.controller.readWarnSettings();
    await loaded(f);
    const io = () => f.calls.filter((c) => c.cmd === "setPlcAlertIo").map((c) => c.args);
    f.controller.network("OLD-PART");
    expect(io()).toEqual([]);
    f.controller.network("BAD-CHAR!");
    expect(io()).toEqual([true]);
    f.controller.network("GOOD");
    expect(io()).toEqual([true, false]);
  });
});
