import { describe, expect, it } from "vitest";
import { applyFieldChange, applyLastSerial } from "./fieldChange";
import { masterCells, matrices } from "./prepareFixtures";
import {
  buildPreparePayload,
  checkDate,
  digitOfMatrixName,
  fiscalYearsOf,
  layoutForDigit,
  missingRequiredFields,
  partRow,
  recordToForm,
  withEndSerial,
} from "./prepareRules";

const years = fiscalYearsOf(masterCells);
const ctx = { cells: masterCells, years, digit: "27", revise: false, today: "2025-06-10" };

describe("Prepare 2D date checks", () => {
  const cases: [string, string, Record<string, string>, string | null][] = [
    ["Plotting Date", "2025-06-10", {}, null],
    ["Plotting Date", "2025-06-11", {}, "❌ Plotting Date (2025-06-11) cannot be after today, please check again."],
    ["Plotting Date", "2025-06-01", { "Passivation Date": "2025-06-02" }, '❌ Plotting Date (2025-06-01) < "Passivation Date" (2025-06-02), please check again.'],
    ["Plotting Date", "2025-06-02", { "Passivation Date": "2025-06-02", "Stamping Date": "2025-06-02" }, null],
    ["Plotting Date", "2025-06-01", { "Stamping Date": "2025-06-05" }, '❌ Plotting Date (2025-06-01) < "Stamping Date" (2025-06-05), please check again.'],
    ["Passivation Date", "2025-06-01", { "Stamping Date": "2025-06-03" }, '❌ Passivation Date (2025-06-01) < "Stamping Date" (2025-06-03), please check again.'],
    ["Passivation Date", "2025-06-09", { "Plotting Date": "2025-06-08" }, '❌ Passivation Date (2025-06-09) > "Plotting Date" (2025-06-08), please check again.'],
    ["Passivation Date", "2025-06-08", { "Plotting Date": "2025-06-09" }, null],
    ["Passivation Date", "2024-01-01", {}, "❌ Passivation Date (2024-01-01) is not in calendar, please check again."],
    ["Stamping Date", "2025-06-04", { "Passivation Date": "2025-06-03" }, '❌ Stamping Date (2025-06-04) > "Passivation Date" (2025-06-03), please check again.'],
    ["Stamping Date", "2025-06-04", { "Plotting Date": "2025-06-03" }, '❌ Stamping Date (2025-06-04) > "Plotting Date" (2025-06-03), please check again.'],
    ["Stamping Date", "2030-01-01", {}, "❌ Stamping Date (2030-01-01) is not in calendar, please check again."],
    ["Fiscal WW of FVMI Date", "2030-01-01", {}, "Date is not in calendar, please check again."],
  ];
  it.each(cases)("%s %s beside %j", (field, day, form, warning) => {
    const result = checkDate(field, day, form, years, "2025-06-10");
    expect(result.ok ? null : result.warning).toBe(warning);
  });

  it("fills the code on a pass, clears field and code on a refusal or a clear", () => {
    const passed = applyFieldChange({}, "Stamping Date", "2025-04-01", ctx);
    expect(passed.form["Stamping Date Code"]).toBe("Y014");
    expect(applyFieldChange({}, "Fiscal WW of FVMI Date", "2025-04-08", ctx).form["Fiscal WW of FVMI"]).toBe("02");
    const refused = applyFieldChange({ "Plotting Date": "2025-06-01", "Plotting Date Code": "Y111" }, "Plotting Date", "2025-07-01", ctx);
    expect(refused.form["Plotting Date"]).toBe("");
    expect(refused.form["Plotting Date Code"]).toBe("");
    expect(refused.warning).toContain("cannot be after today");
    expect(applyFieldChange(passed.form, "Stamping Date", "", ctx).form["Stamping Date Code"]).toBe("");
  });
});

describe("Prepare 2D serials", () => {
  it("End follows the quantity, only for a positive whole number", () => {
    const start = { "Start Serial no.": "00ZZ" };
    expect(applyFieldChange(start, "2D Barcode Quantity", "10", ctx).form["End Serial no."]).toBe("0108");
    expect(applyFieldChange(start, "2D Barcode Quantity", "1", ctx).form["End Serial no."]).toBe("00ZZ");
    for (const bad of ["0", "-3", "2.5", "abc", ""]) {
      const form = applyFieldChange({ ...start, "End Serial no.": "0108" }, "2D Barcode Quantity", bad, ctx).form;
      expect(form["End Serial no."], bad).toBeUndefined();
      expect(form["2D Barcode Quantity"]).toBe(bad);
    }
  });

  it("a quantity before any start serial is not taken; the 23-digit layout takes it without serials", () => {
    expect(applyFieldChange({}, "2D Barcode Quantity", "5", ctx).form).toEqual({});
    expect(applyFieldChange({}, "2D Barcode Quantity", "5", { ...ctx, digit: "23" }).form).toEqual({ "2D Barcode Quantity": "5" });
  });

  it("a new start serial (another part chosen after the quantity) moves the end with it", () => {
    const first = applyLastSerial({ "2D Barcode Quantity": "3" }, "0009", "000A", "27");
    expect(first["End Serial no."]).toBe("000C");
    const second = applyLastSerial(first, "00ZZ", "0100", "27");
    expect(second["End Serial no."]).toBe("0102");
    expect(withEndSerial({ "Start Serial no.": "0I00", "2D Barcode Quantity": "2", "End Serial no.": "X" }, "27")["End Serial no."]).toBeUndefined();
  });
});

describe("Prepare 2D part and layout", () => {
  it("reads the part's row and its digit", () => {
    expect(partRow(masterCells, "COVER 27")).toMatchObject({ found: true, partNumber: "PN-27", factoryCode: "F2", matrixName: "B-27" });
    expect(digitOfMatrixName("B-27")).toBe("27");
    expect(digitOfMatrixName("X-36-old")).toBe("36");
  });

  it("a part without a usable Matrix Name has no layout", () => {
    for (const name of ["NO MATRIX", "NO DASH", "UNKNOWN DIGIT", "not a part"]) {
      expect(layoutForDigit(matrices, digitOfMatrixName(partRow(masterCells, name).matrixName)), name).toBeUndefined();
    }
    expect(layoutForDigit(matrices, "27")?.matrix_name).toBe("B-27");
  });

  it("pairs the fiscal years by position", () => {
    expect(years).toEqual([
      { FY: "FY25", FIRST_DATE: "2025-04-01", LAST_DATE: "2026-03-31" },
      { FY: "FY26", FIRST_DATE: "2026-04-01", LAST_DATE: "2027-03-31" },
    ]);
  });

  it("requires every field the operator fills; display fields and unknown kinds are not required", () => {
    expect(missingRequiredFields(matrices[1], { "Batch Number": "B1", "Cover Material Name": "Steel cover" })).toEqual([
      "Stamping Date",
      "2D Barcode Quantity",
    ]);
  });
});

describe("Prepare 2D payload and loaded records", () => {
  it("composes both codes, stamps the time and drops the form-only date", () => {
    const form = {
      "Part Number": "PN-27",
      "Cover Material Code": "SC",
      "Start Serial no.": "0001",
      "End Serial no.": "0003",
      "Fiscal WW of FVMI Date": "2025-04-08",
      "Operate by": "op",
    };
    expect(buildPreparePayload(form, matrices[1], "2025-06-10 08:00:00")).toEqual({
      "Part Number": "PN-27",
      "Cover Material Code": "SC",
      "Start Serial no.": "0001",
      "End Serial no.": "0003",
      "Operate by": "op",
      "Input 2D Barcode (Start)": "PN-27SC0001",
      "Input 2D Barcode (End)": "PN-27SC0003",
      "Prepare 2D Date": "2025-06-10 08:00:00",
    });
  });

  it("recordToForm: operator under Operate by, dates by their day, codes and keys left out", () => {
    const row = {
      ID: "42",
      "Part Name": "COVER 27",
      "Plotting Date": "2025-06-01 00:00:00",
      "Prepare 2D By": " op7 ",
      "Input 2D Barcode (Start)": "x",
      "Input 2D Barcode (End)": "y",
      Shift: null,
      _source_file: "Record_2025_06_10.csv",
    };
    expect(recordToForm(row)).toEqual({ "Part Name": "COVER 27", "Plotting Date": "2025-06-01", Shift: "", "Operate by": "op7" });
    expect(recordToForm({ "Prepare 2D By": "1900-01-01 00:00:00" })).toEqual({});
  });
});
