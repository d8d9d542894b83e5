import { describe, expect, it } from "vitest";
import { digitOfName, formatParameters, joinPath, printValues, serialMatches } from "./labelRules";
import { batchSerials, serialRange } from "../steps/serials";
import { splitMatrixList } from "../steps/matrix";

const matrices = [
  { matrix_name: "A-23", matrix_columns: '{"Part Number","Shift"}', matrix_columns_input: null, matrix_columns_input_type: null },
  { matrix_name: "B-27", matrix_columns: '{"Part Number", "Shift" ,:RUNNING_NUMBER:}', matrix_columns_input: null, matrix_columns_input_type: null },
];

describe("joinPath", () => {
  it.each([
    [["C:\\Formats\\", "A-23 Digits-Manual.btw"], "C:\\Formats\\A-23 Digits-Manual.btw"],
    [["/srv/formats/", "/x.btw"], "/srv/formats/x.btw"],
    [["\\\\server\\share\\formats", "x.btw"], "\\\\server\\share\\formats\\x.btw"],
    [["C:/a//b", "x.btw"], "C:\\a\\b\\x.btw"],
    [["", ""], ""],
    [["", "x.btw"], "x.btw"],
    [["/srv//a", "b", "c.btw"], "/srv/a/b/c.btw"],
    [["//srv/formats", "x.btw"], "/srv/formats/x.btw"],
  ])("joins %j", (parts, joined) => {
    expect(joinPath(...parts)).toBe(joined);
  });
});

describe("label formats", () => {
  it("takes the digit count from the first word between the hyphens", () => {
    expect(digitOfName("A-23 Digits-Manual.btw")).toBe("23");
    expect(digitOfName("C-36-x Digits-Manual.btw")).toBe("36");
    expect(digitOfName("Label.btw")).toBeNull();
  });

  it("lists a layout's parameters, none without a layout for the digit count", () => {
    expect(formatParameters(matrices, "B-27 Digits-Manual.btw")).toEqual(["Part Number", "Shift", ":RUNNING_NUMBER:"]);
    expect(formatParameters(matrices, "C-36 Digits-Manual.btw")).toEqual([]);
    expect(formatParameters([], "A-23 Digits-Manual.btw")).toEqual([]);
    expect(splitMatrixList("")).toEqual([""]);
  });

  it("sends only mapped parameters the record has, the serial under its substring", () => {
    const record = { "Part Number": "PN-1", Shift: "A", "Start Serial no.": "00Z9" };
    const mapping = { "Part Number": "A1", ":RUNNING_NUMBER:": ":RUNNING_NUMBER:", Shift: "", Lot: "L1" };
    expect(printValues(["Part Number", "Shift", "Lot", ":RUNNING_NUMBER:"], mapping, record)).toEqual({ A1: "PN-1", ":RUNNING_NUMBER:": "00Z9" });
    expect(printValues(["Part Number", "Shift"], { "Part Number": "X", Shift: "X" }, record)).toEqual({ X: "A" });
  });
});

describe("serial check", () => {
  const serials = batchSerials({ "Start Serial no.": "00Z9", "2D Barcode Quantity": "3" })!;
  it("compares characters 24 to 27 with the batch's serials", () => {
    expect(serials).toEqual(["00Z9", "00ZA", "00ZB"]);
    expect(serialMatches(serials, "X".repeat(23) + "00ZA" + "tail")).toBe(true);
    expect(serialMatches(serials, "X".repeat(23) + "00ZC")).toBe(false);
    expect(serialMatches(serials, "X".repeat(23))).toBe(false);
    expect(serialMatches(serials, "X".repeat(23) + "00Z")).toBe(false);
  });

  it("wraps, counts nothing for a quantity that is no number and refuses foreign characters", () => {
    expect(serialRange("ZZZZ", 2)).toEqual(["ZZZZ", "0000"]);
    expect(batchSerials({ "Start Serial no.": "00Z9", "2D Barcode Quantity": "abc" })).toEqual([]);
    expect(batchSerials({ "Start Serial no.": "" })).toBeNull();
    expect(() => batchSerials({ "Start Serial no.": "0I00", "2D Barcode Quantity": "1" })).toThrow("Invalid character: I");
  });
});
