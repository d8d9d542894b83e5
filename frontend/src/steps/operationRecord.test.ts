import { afterEach, describe, expect, it } from "vitest";
import {
  PageFailure,
  exposureMinutes,
  getDataFailureText,
  hasRecordedTime,
  recordNotOnPcText,
  recordFileDatePart,
  todayRecordFileName,
} from "./operationRecord";

const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
});

describe("error texts", () => {
  it("replaces a failure holding RECORD_NOT_ON_THIS_PC anywhere and nothing else", () => {
    expect(recordNotOnPcText("RECORD_NOT_ON_THIS_PC", "help")).toBe("help");
    expect(recordNotOnPcText(new Error("x RECORD_NOT_ON_THIS_PC y"), "help")).toBe("help");
    expect(recordNotOnPcText("CSV error: bad row", "help")).toBe("CSV error: bad row");
  });

  it("names the place of a page failure, and none for a command's error", () => {
    expect(getDataFailureText("Database error: x")).toBe("Database error: x (Location unknown)");
    expect(getDataFailureText(new PageFailure("No layout for 23", "Get Data: layout"))).toBe(
      "No layout for 23 (Get Data: layout)",
    );
    expect(getDataFailureText(new Error("plain"))).toBe("plain (Location unknown)");
  });
});

describe("hasRecordedTime", () => {
  it.each<[unknown, boolean]>([
    [undefined, false],
    [null, false],
    ["", false],
    ["   ", false],
    ["1900-01-01 00:00:00", false],
    [" 1900-01-01 00:00:00 ", false],
    ["2025-03-07 08:00:00", true],
    ["x", true],
  ])("%o gives %s", (value, recorded) => {
    expect(hasRecordedTime(value)).toBe(recorded);
  });
});

describe("exposureMinutes", () => {
  it.each<[string | null | undefined, Date, string]>([
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 8, 59, 59, 999), "59"],
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 9, 0, 0), "60"],
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 10, 30, 59), "150"],
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 10, 31, 0), "151"],
    ["2025-03-07 08:01:01", new Date(2025, 2, 7, 8, 0, 0), "-2"],
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 8, 0, 0), "0"],
    ["", new Date(2025, 2, 7), ""],
    [null, new Date(2025, 2, 7), ""],
    [undefined, new Date(2025, 2, 7), ""],
    ["not a time", new Date(2025, 2, 7), ""],
    ["2025-02-30 08:00:00", new Date(2025, 2, 7), ""],
    ["2025-03-07", new Date(2025, 2, 7), ""],
  ])("oven %o", (oven, now, minutes) => {
    expect(exposureMinutes(oven, now)).toBe(minutes);
  });

  it("counts minutes across midnight in Bangkok as on the wall clock", () => {
    process.env.TZ = "Asia/Bangkok";
    expect(exposureMinutes("2025-12-31 23:50:00", new Date("2025-12-31T17:10:00Z"))).toBe("20");
  });
});

describe("todayRecordFileName", () => {
  it.each<[string, string, string]>([
    ["Asia/Bangkok", "2025-03-06T17:00:00Z", "Record_2025_03_07.csv"],
    ["Asia/Bangkok", "2025-03-06T16:59:59Z", "Record_2025_03_06.csv"],
    ["UTC", "2025-03-06T17:00:00Z", "Record_2025_03_06.csv"],
    ["UTC", "2025-03-07T00:00:00Z", "Record_2025_03_07.csv"],
    ["Asia/Bangkok", "2025-12-31T17:00:00Z", "Record_2026_01_01.csv"],
    ["America/New_York", "2025-01-01T04:59:59Z", "Record_2024_12_31.csv"],
  ])("in %s at %s it is %s", (zone, iso, name) => {
    process.env.TZ = zone;
    expect(todayRecordFileName(new Date(iso))).toBe(name);
  });

  it("gives the date part the open-file message names", () => {
    expect(recordFileDatePart("Record_2025_03_07.csv")).toBe("2025_03_07");
  });
});
