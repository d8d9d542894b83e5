import { afterEach, describe, expect, it } from "vitest";
import {
  type FiscalYearRow,
  dateCode,
  dayStartTime,
  displayDate,
  findFiscalYear,
  fiscalWeek,
  localDateText,
  parseDateText,
  todayText,
  weekdayDigit,
} from "./dates";

const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
});

const fy25: FiscalYearRow = { FY: "F5", FIRST_DATE: "2025-04-01", LAST_DATE: "2026-03-31" };
const fy26: FiscalYearRow = { FY: "F6", FIRST_DATE: "2026-04-01", LAST_DATE: "2027-03-31" };

describe("fiscal weeks and date codes", () => {
  it.each<[string, string, string, string]>([
    ["2025-04-01", "01", "4", "5014"],
    ["2025-04-04", "01", "7", "5017"],
    ["2025-04-05", "01", "1", "5011"],
    ["2025-04-06", "01", "2", "5012"],
    ["2025-04-07", "01", "3", "5013"],
    ["2025-04-08", "02", "4", "5024"],
    ["2025-06-18", "12", "5", "5125"],
    ["2026-03-31", "53", "4", "5534"],
    ["2025-12-31", "40", "5", "5405"],
    ["2026-01-01", "40", "6", "5406"],
  ])("%s is week %s, weekday %s, code %s", (date, week, weekday, code) => {
    expect(fiscalWeek(date, fy25)).toBe(week);
    expect(weekdayDigit(date)).toBe(weekday);
    expect(dateCode(date, fy25)).toBe(code);
  });

  it("gives the same answers whatever the PC's time zone", () => {
    for (const zone of ["Asia/Bangkok", "UTC", "America/Los_Angeles", "Pacific/Kiritimati"]) {
      process.env.TZ = zone;
      expect(dateCode("2025-04-05", fy25)).toBe("5011");
      expect(dateCode("2026-03-31", fy25)).toBe("5534");
    }
  });

  it("leaves the year character out of a short FY", () => {
    expect(dateCode("2025-04-01", { ...fy25, FY: "F" })).toBe("014");
    expect(dateCode("2025-04-01", { ...fy25, FY: null })).toBe("014");
  });

  it("finds the year holding a day, both ends included, the first of overlapping rows", () => {
    expect(findFiscalYear([fy25, fy26], "2025-04-01")).toBe(fy25);
    expect(findFiscalYear([fy25, fy26], "2026-03-31")).toBe(fy25);
    expect(findFiscalYear([fy25, fy26], "2026-04-01")).toBe(fy26);
    expect(findFiscalYear([fy25, fy26], "2025-03-31")).toBeUndefined();
    expect(findFiscalYear([fy25, fy26], "")).toBeUndefined();
    const overlap: FiscalYearRow = { FY: "X9", FIRST_DATE: "2025-01-01", LAST_DATE: "2025-12-31" };
    expect(findFiscalYear([overlap, fy25], "2025-05-01")).toBe(overlap);
    expect(findFiscalYear([fy25, overlap], "2025-05-01")).toBe(fy25);
  });

  it("reads calendar texts that carry a time part by their day", () => {
    const withTime: FiscalYearRow = { FY: "F5", FIRST_DATE: "2025-04-01 00:00:00", LAST_DATE: "2026-03-31 00:00:00" };
    expect(findFiscalYear([withTime], "2026-03-31")).toBe(withTime);
    expect(dateCode("2025-04-08", withTime)).toBe("5024");
  });
});

describe("day texts", () => {
  it.each<[string, string, string]>([
    ["Asia/Bangkok", "2025-12-31T16:59:59Z", "2025-12-31"],
    ["Asia/Bangkok", "2025-12-31T17:00:00Z", "2026-01-01"],
    ["UTC", "2025-12-31T17:00:00Z", "2025-12-31"],
    ["UTC", "2025-12-31T23:59:59Z", "2025-12-31"],
    ["UTC", "2026-01-01T00:00:00Z", "2026-01-01"],
  ])("in %s the moment %s is the day %s", (zone, iso, day) => {
    process.env.TZ = zone;
    expect(localDateText(new Date(iso))).toBe(day);
    expect(todayText(new Date(iso))).toBe(day);
  });

  it("builds local midnight of a day text, and now for an empty one", () => {
    process.env.TZ = "Asia/Bangkok";
    expect(parseDateText("2025-04-05").toISOString()).toBe("2025-04-04T17:00:00.000Z");
    expect(dayStartTime("2025-04-05")).toBe(Date.parse("2025-04-04T17:00:00Z"));
    expect(dayStartTime("2025-04-05") < dayStartTime("2025-04-06")).toBe(true);
    const before = Date.now();
    expect(parseDateText("").getTime()).toBeGreaterThanOrEqual(before);
  });

  it.each<[string, string]>([
    ["2025-04-05", "05 April 2025"],
    ["2025-12-31", "31 December 2025"],
    ["", ""],
  ])("displays %o as %o", (text, shown) => {
    expect(displayDate(text)).toBe(shown);
  });
});
