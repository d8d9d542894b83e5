import { describe, expect, it } from "vitest";
import { getDataFailureText } from "../../steps/operationRecord";
import { STANDARD_SCAN_CHECK_ORDER } from "../../steps/scanChecks";
import { scanPageRules } from "./pageRules";
import type { ScanCheckContext } from "./scanRules";

const record = {
  ID: "1",
  "Part Number": "PN0000000000000000001",
  "Factory Code": "F2",
  "Input 2D Barcode (Start)": "PN0000000000000000001F20001",
  "Start Serial no.": "0001",
  "2D Barcode Quantity": "3",
};
const matrices = [
  { matrix_name: "A-23", matrix_columns: '{"Part Number"}' },
  { matrix_name: "B-27", matrix_columns: '{"Part Number","Factory Code",":RUNNING_NUMBER:"}' },
];

describe("scan page rules", () => {
  it("takes the batch's layout by its digit count, with the serials of the batch", () => {
    expect(scanPageRules.batchLayout(record, matrices as never)).toEqual({
      digit: 27,
      segments: [
        { name: "Part Number", length: 21 },
        { name: "Factory Code", length: 2 },
        { name: ":RUNNING_NUMBER:", length: 4 },
      ],
      serials: ["0001", "0002", "0003"],
    });
  });

  it.each([
    ["no layout for the digit count", [matrices[0]], "No 2D layout for 27 digits (0500 : 2D Scan, Get Data)"],
    ["a column the record lacks", [{ matrix_name: "B-27", matrix_columns: '{"Shift"}' }], "Column 'Shift' not found (0500 : 2D Scan, Get Data)"],
  ])("fails the load on %s", (_, layouts, text) => {
    let failure: unknown;
    try {
      scanPageRules.batchLayout(record, layouts as never);
    } catch (error) {
      failure = error;
    }
    expect(getDataFailureText(failure)).toBe(text);
  });

  const context = (over: Partial<ScanCheckContext> = {}): ScanCheckContext => ({
    angleRetryCode: null,
    digit: 27,
    isDuplicateCode: () => false,
    exposureMinutes: "10",
    angleLimits: { Min: "0", Max: "10" },
    segments: scanPageRules.batchLayout(record, matrices as never).segments,
    serials: ["0001", "0002"],
    loadedRows: [record],
    order: STANDARD_SCAN_CHECK_ORDER,
    ...over,
  });

  const cases: [string, string, Partial<ScanCheckContext>, object][] = [
    ["a code of the batch", "PN0000000000000000001F20002", {}, { status: "PASS", check: "barcode_validation" }],
    ["a code seen before", "PN0000000000000000001F20002", { isDuplicateCode: () => true }, { status: "Duplicate QR Code", check: "duplicate_qr_code" }],
    ["the angle-retry code seen before", "PN0000000000000000001F20002", { isDuplicateCode: () => true, angleRetryCode: "PN0000000000000000001F20002" }, { status: "PASS" }],
    ["an angle outside the limits", "PN0000000000000000001F20002,12.5", {}, { status: "Angle is failed", angle: 12.5, code: "PN0000000000000000001F20002" }],
    ["limits that are not an object", "PN0000000000000000001F20002,12.5", { angleLimits: "x" }, { status: "PASS" }],
    ["a serial outside the batch", "PN0000000000000000001F20009", {}, { status: "Failed Orientation : :RUNNING_NUMBER:" }],
    ["a short code", "ABC123", {}, { status: "" }],
    ["HTML", "<b>x</b>", {}, { status: "Invalid Character", message: "Invalid character(s) found: <, >, /" }],
  ];
  it.each(cases)("checks %s", (_, scanned, over, expected) => {
    expect(scanPageRules.checkScan(scanned, context(over))).toMatchObject(expected);
  });
});
