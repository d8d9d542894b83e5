import { describe, expect, it } from "vitest";
import {
  type DuplicateQuestion,
  type ScanCheckInput,
  STANDARD_SCAN_CHECK_ORDER,
  barcodeValidationStatus,
  buildSegmentMap,
  evaluateScanCheck,
  firstMatchingCheck,
  invalidCharacters,
  isDuplicateScan,
  splitScanAngle,
} from "./scanChecks";
import { readNumber } from "./numbers";
import { batchSerials } from "./serials";
import type { OperationRow } from "./operationRecord";

// A 27-digit layout: 11 + 8 + 4 (serial) + 4.
const record: OperationRow = {
  "Part Number": "PN123456789",
  "Batch Number": "B2503070",
  "Tool no.": "T001",
  "Start Serial no.": "00Y9",
  "2D Barcode Quantity": "3",
  "Input 2D Barcode (Start)": "PN123456789B250307000Y9T001",
};
const columns = '{"Part Number","Batch Number",:RUNNING_NUMBER:,"Tool no."}';
const segments = buildSegmentMap(columns, record);
const serials = batchSerials(record);
const validate = (code: string, rows: readonly OperationRow[]) => barcodeValidationStatus(code, rows, segments, serials);

function input(code: string, over: Partial<ScanCheckInput> = {}): ScanCheckInput {
  return {
    newCurrentValue: code,
    scanAngle: null,
    isDuplicate: false,
    digit: 27,
    diffInMinutes: "10",
    invalidCharacters: invalidCharacters(code),
    angleLimit: { Min: "0", Max: "10" },
    calculateStatus: validate,
    dataQueried: [record],
    ...over,
  };
}

describe("angle split", () => {
  it.each<[string, string, number | null]>([
    ["CODE1,12.5", "CODE1", 12.5],
    ["  CODE1,12.5  ", "CODE1", 12.5],
    ["CODE1:7", "CODE1", 7],
    ["CODE1,3,junk", "CODE1", 3],
    ["CODE1:3:junk", "CODE1", 3],
    ["CODE1:3,4", "CODE1:3", 4],
    ["CODE1,", "CODE1", 0],
    ["CODE1", "CODE1", null],
  ])("%o is code %o at %o", (scanned, code, angle) => {
    expect(splitScanAngle(scanned)).toEqual({ code, angle });
  });

  it("reads an angle that is no number as NaN", () => {
    expect(splitScanAngle("CODE1,abc").angle).toBeNaN();
  });
});

describe("number reading", () => {
  it.each<[unknown, number]>([
    ["", 0],
    ["   ", 0],
    [" 12 ", 12],
    ["-3.5", -3.5],
    ["+4", 4],
    ["1e2", 100],
    [".5", 0.5],
    [7, 7],
  ])("%o reads as %d", (value, n) => {
    expect(readNumber(value)).toBe(n);
  });

  it.each<unknown>(["abc", "12abc", "0x10", "1,5", "Infinity", undefined, null, {}])("%o reads as NaN", (value) => {
    expect(readNumber(value)).toBeNaN();
  });
});

describe("invalid characters and the duplicate flag", () => {
  it.each<[string, string[]]>([
    ["AB-C/D-E", ["-", "/"]],
    ["abcXYZ019", []],
    ["A B\"C'", [" ", '"', "'"]],
    ["รหัส1", ["ร", "ห", "ั", "ส"]],
  ])("%o holds %o", (code, found) => {
    expect(invalidCharacters(code)).toEqual(found);
  });

  const base: DuplicateQuestion = { code: "C1", angleRetryCode: null, digit: 27, earlierCodes: ["C0", "C1"] };
  it.each<[string, Partial<DuplicateQuestion>, boolean]>([
    ["an earlier row holds it", {}, true],
    ["no earlier row holds it", { earlierCodes: ["C0"] }, false],
    ["it is the angle-retry code", { angleRetryCode: "C1" }, false],
    ["the digit count is 23", { digit: 23 }, false],
    ["it is No 2D Label", { code: "No 2D Label", earlierCodes: ["No 2D Label"] }, false],
  ])("duplicate when %s", (_why, over, duplicate) => {
    expect(isDuplicateScan({ ...base, ...over })).toBe(duplicate);
  });
});

describe("the six checks", () => {
  const good = "PN123456789B250307000YAT001";

  it.each<[string, string, Partial<ScanCheckInput>, boolean, string, string | undefined]>([
    ["invalid_character", "A-B/C-D", {}, true, "Invalid Character", "Invalid character(s) found: -, /"],
    ["invalid_character", good, {}, false, "", undefined],
    ["duplicate_qr_code", good, { isDuplicate: true }, true, "Duplicate QR Code", "Duplicate QR Code"],
    ["angle_failed", good, { scanAngle: 12.5 }, true, "Angle is failed", "Angle is failed"],
    ["angle_failed", good, { scanAngle: -1 }, true, "Angle is failed", "Angle is failed"],
    ["angle_failed", good, { scanAngle: 10 }, false, "", undefined],
    ["angle_failed", good, { scanAngle: null }, false, "", undefined],
    ["angle_failed", good, { scanAngle: NaN }, false, "", undefined],
    ["angle_failed", good, { scanAngle: 3, angleLimit: { Min: "", Max: "" } }, true, "Angle is failed", "Angle is failed"],
    ["angle_failed", good, { scanAngle: 0, angleLimit: { Min: "", Max: "" } }, false, "", undefined],
    ["angle_failed", good, { scanAngle: 3, angleLimit: {} }, false, "", undefined],
    ["digits_exceed", good + "X", {}, true, "Digits is exceed", "Greater than 27 digits"],
    ["digits_exceed", good, {}, false, "", undefined],
    ["exposure_time_failed", good, { diffInMinutes: "401" }, true, "Exposure Time Failed", undefined],
    ["exposure_time_failed", good, { diffInMinutes: "400" }, false, "", undefined],
    ["exposure_time_failed", good, { diffInMinutes: "" }, false, "", undefined],
    ["barcode_validation", good, {}, true, "PASS", undefined],
    ["barcode_validation", "short", {}, false, "", undefined],
    ["no_such_check", good, { isDuplicate: true }, false, "", undefined],
  ])("%s of %o", (name, code, over, matched, status, alertMessage) => {
    const result = evaluateScanCheck(name, input(code, over));
    expect(result).toEqual(alertMessage === undefined ? { matched, status } : { matched, status, alertMessage });
  });

  it("a 10-character code of letters and digits matches no check", () => {
    expect(firstMatchingCheck(STANDARD_SCAN_CHECK_ORDER, input("ABCDE12345"))).toEqual({ matched: false, status: "" });
  });

  it("stops at the first match of the order", () => {
    const twice = input(good, { isDuplicate: true });
    expect(firstMatchingCheck(STANDARD_SCAN_CHECK_ORDER, twice).status).toBe("Duplicate QR Code");
    const validationFirst = ["barcode_validation", ...STANDARD_SCAN_CHECK_ORDER.filter((n) => n !== "barcode_validation")];
    expect(firstMatchingCheck(validationFirst, twice).status).toBe("PASS");
    const bad = input("A-B/C-D", { isDuplicate: true, diffInMinutes: "500" });
    expect(firstMatchingCheck(STANDARD_SCAN_CHECK_ORDER, bad).status).toBe("Invalid Character");
    expect(firstMatchingCheck(["exposure_time_failed", "invalid_character"], bad).status).toBe("Exposure Time Failed");
  });

  it("asks the layout comparison only when its check is reached", () => {
    let asked = 0;
    const counting = input(good, {
      isDuplicate: true,
      calculateStatus: () => {
        asked++;
        return "PASS";
      },
    });
    firstMatchingCheck(STANDARD_SCAN_CHECK_ORDER, counting);
    expect(asked).toBe(0);
  });
});

describe("barcodeValidationStatus", () => {
  it("measures segments from the record's values, the serial as four", () => {
    expect(segments).toEqual([
      { name: "Part Number", length: 11 },
      { name: "Batch Number", length: 8 },
      { name: ":RUNNING_NUMBER:", length: 4 },
      { name: "Tool no.", length: 4 },
    ]);
  });

  it.each<[string, readonly OperationRow[], string]>([
    ["PN123456789B250307000Y9T001", [record], "PASS"],
    ["PN123456789B250307000YBT001", [record], "PASS"],
    ["PN123456789B250307000YCT001", [record], "Failed Orientation : :RUNNING_NUMBER:"],
    ["PN123456780B250307000Y9T001", [record], "Failed Orientation : Part Number"],
    ["PN123456789B250307100Y9T001", [record], "Failed Orientation : Batch Number"],
    ["PN123456789B250307000Y9T00", [record], "Failed Orientation : Tool no."],
    ["PN123456789B250307000Y9T002", [record], "Failed Orientation : Tool no."],
    ["PN123456789B250307000Y9", [record], "Failed Orientation : Tool no."],
    ["PN123456789B250307000Y", [record], ""],
    ["PN123456789B250307000Y9T001", [], ""],
  ])("%o", (code, rows, status) => {
    expect(validate(code, rows)).toBe(status);
  });

  it("treats a column the record lacks as empty", () => {
    const map = buildSegmentMap('{"Part Number","Missing",:RUNNING_NUMBER:,"Tool no."}', record);
    expect(map[1]).toEqual({ name: "Missing", length: 0 });
    expect(barcodeValidationStatus("PN12345678900Y9T001XXXXXX", [record], map, serials)).toBe("PASS");
    expect(barcodeValidationStatus("PN12345678900Y9T001", [record], map, serials)).toBe("");
  });
});
