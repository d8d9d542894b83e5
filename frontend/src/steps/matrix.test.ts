import { describe, expect, it } from "vitest";
import { type BarcodeMatrix, composeCode, digitOfCode, matrixForDigit, splitMatrixList } from "./matrix";

const layout = (name: string, columns: string): BarcodeMatrix => ({ matrix_name: name, matrix_columns: columns });

describe("brace lists", () => {
  it.each<[string | null, string[]]>([
    ['{"Part Number", "Shift" ,:RUNNING_NUMBER:}', ["Part Number", "Shift", ":RUNNING_NUMBER:"]],
    ["{a}", ["a"]],
    ["", [""]],
    [null, [""]],
    ['{"Tool no.","Shift"}', ["Tool no.", "Shift"]],
  ])("splits %o", (text, names) => {
    expect(splitMatrixList(text)).toEqual(names);
  });
});

describe("layout for a digit", () => {
  const layouts = [layout("A-23", "{a}"), layout("B-27", "{b}"), layout("C-27", "{c}"), layout("D-36", "{d}")];

  it("takes the first layout whose name holds the digit", () => {
    expect(matrixForDigit(layouts, "27")?.matrix_name).toBe("B-27");
    expect(matrixForDigit(layouts, "23")?.matrix_name).toBe("A-23");
    expect(matrixForDigit(layouts, "99")).toBeUndefined();
    expect(matrixForDigit([{ matrix_name: null, matrix_columns: null }], "2")).toBeUndefined();
  });

  it("counts a code's characters for its digit", () => {
    expect(digitOfCode("ABCDEFGHIJKLMNOPQRSTUVW")).toBe("23");
    expect(digitOfCode("")).toBe("0");
  });
});

describe("composeCode", () => {
  const values = { "Part Number": "PN123", Shift: "A", "Tool no.": "T9" };

  it.each<[string | string[], string]>([
    ['{"Part Number","Shift",:RUNNING_NUMBER:}', "PN123A00Y9"],
    [["Part Number", ":RUNNING_NUMBER:", "Shift"], "PN12300Y9A"],
    ['{"Part Number","Missing",:RUNNING_NUMBER:}', "PN12300Y9"],
    ['{"Part Number","Shift"}', "PN123A"],
  ])("composes %o", (names, code) => {
    expect(composeCode(values, names, "00Y9")).toBe(code);
  });

  it("gives the same code at both ends without a running number", () => {
    const names = '{"Part Number","Tool no."}';
    expect(composeCode(values, names, "0001")).toBe(composeCode(values, names, "ZZZZ"));
  });
});
