import { describe, expect, it } from "vitest";
import { batchRange, batchSerials, formatBase34, isBase34Serial, nextSerial, parseBase34, serialRange } from "./serials";

describe("Base34", () => {
  it.each<[string, number]>([
    ["", 0],
    ["0000", 0],
    ["000Z", 33],
    ["0010", 34],
    ["ZZZZ", 34 ** 4 - 1],
    ["A2R4", 10 * 34 ** 3 + 2 * 34 ** 2 + 25 * 34 + 4],
  ])("parses %s as %d and formats it back", (text, value) => {
    expect(parseBase34(text)).toBe(value);
    if (text !== "") expect(formatBase34(value, text.length)).toBe(text);
  });

  it.each(["0I00", "0O00", "00a0", "00-0", "00ก0"])("refuses %s", (text) => {
    const bad = [...text].find((ch) => !"0123456789ABCDEFGHJKLMNPQRSTUVWXYZ".includes(ch));
    expect(() => parseBase34(text)).toThrow(`Invalid character: ${bad}`);
  });

  it("formats to exactly the width: zeros, padding and the last symbols kept", () => {
    expect(formatBase34(0, 4)).toBe("0000");
    expect(formatBase34(33, 4)).toBe("000Z");
    expect(formatBase34(34 ** 4, 4)).toBe("0000");
    expect(formatBase34(34 ** 4 + 1, 4)).toBe("0001");
  });

  it("keeps twelve symbols exact", () => {
    expect(serialRange("ZZZZZZZZZZZY", 3)).toEqual(["ZZZZZZZZZZZY", "ZZZZZZZZZZZZ", "000000000000"]);
  });
});

describe("serial ranges", () => {
  it.each<[string, number | string, string[]]>([
    ["ZZZZ", 2, ["ZZZZ", "0000"]],
    ["00Y9", 3, ["00Y9", "00YA", "00YB"]],
    ["A2R4", "1", ["A2R4"]],
    ["A2R4", "0", []],
    ["A2R4", "-3", []],
    ["A2R4", "abc", []],
    ["A2R4", "", []],
    ["A2R4", "2.5", ["A2R4", "A2R5", "A2R6"]],
    ["A2R4", " 2 ", ["A2R4", "A2R5"]],
    ["ZZZZZ", 2, ["ZZZZZ", "00000"]],
  ])("%s with count %o", (start, count, serials) => {
    expect(serialRange(start, count)).toEqual(serials);
  });

  it.each<[string, string]>([
    ["000Z", "0010"],
    ["00ZZ", "0100"],
    ["0000", "0001"],
    ["ZZZZ", "0000"],
  ])("the serial after %s is %s", (serial, next) => {
    expect(nextSerial(serial)).toBe(next);
  });

  it("takes a batch's start after the last serial and its end from the quantity", () => {
    expect(batchRange("A2R3", "1")).toEqual({ start: "A2R4", end: "A2R4" });
    expect(batchRange("ZZZY", "3")).toEqual({ start: "ZZZZ", end: "0001" });
    expect(batchRange("A2R3", "0")).toEqual({ start: "A2R4", end: null });
    expect(() => batchRange("A2RI", "1")).toThrow("Invalid character: I");
  });

  it("rebuilds a record's serial list, nothing without a start", () => {
    expect(batchSerials({ "Start Serial no.": "00Y9", "2D Barcode Quantity": "3" })).toEqual(["00Y9", "00YA", "00YB"]);
    expect(batchSerials({ "Start Serial no.": "", "2D Barcode Quantity": "3" })).toBeNull();
    expect(batchSerials({ "2D Barcode Quantity": "3" })).toBeNull();
    expect(batchSerials({ "Start Serial no.": "00Y9", "2D Barcode Quantity": null })).toEqual([]);
  });

  it.each<[string, boolean]>([
    [" a2r4 ", true],
    ["A2R4", true],
    ["A2R", false],
    ["A2RI", false],
    ["A2RO", false],
    ["A2R45", false],
    ["A2-4", false],
  ])("isBase34Serial(%o) is %s", (text, ok) => {
    expect(isBase34Serial(text)).toBe(ok);
  });
});
