// The rules of the Prepare 2D form: the part's master row and layout, date checks, serials,
// required fields and the payload the record commands receive.
import type { MasterDataCell } from "../../commands/prepare";
import { dateCode, dayStartTime, findFiscalYear, fiscalWeek, todayText, type FiscalYearRow } from "../../steps/dates";
import { composeCode, matrixForDigit, splitMatrixList, type BarcodeMatrix } from "../../steps/matrix";
import { serialRange } from "../../steps/serials";

export type PrepareFormValues = Record<string, string | undefined>;

// The digit whose layout has no serials on the labels.
export const NO_SERIAL_DIGIT = "23";

const text = (value: string | null | undefined) => value ?? "";

export function fiscalYearsOf(cells: readonly MasterDataCell[]): FiscalYearRow[] {
  const calendar = cells.filter((c) => c.master_id === "7");
  const valuesOf = (name: string) => calendar.filter((c) => c.column_name === name).map((c) => c.cell_value);
  const firsts = valuesOf("First Date");
  const lasts = valuesOf("Last Date");
  return valuesOf("FY").map((fy, i) => ({ FY: fy, FIRST_DATE: firsts[i] ?? null, LAST_DATE: lasts[i] ?? null }));
}

export function partNames(cells: readonly MasterDataCell[]): string[] {
  return cells.filter((c) => c.master_id === "3" && c.column_name === "Part Name").map((c) => text(c.cell_value));
}

export function dropdownOptions(cells: readonly MasterDataCell[], field: string): string[] {
  return cells.filter((c) => c.column_name === field).map((c) => text(c.cell_value));
}

export interface PartRow {
  found: boolean;
  partNumber: string;
  factoryCode: string;
  partRevision: string;
  fipgName: string;
  fipgCode: string;
  matrixName: string;
}

export function partRow(cells: readonly MasterDataCell[], partName: string): PartRow {
  const parts = cells.filter((c) => c.master_id === "3");
  const first = parts.find((c) => c.column_name === "Part Name" && c.cell_value === partName);
  const cell = (name: string) =>
    first ? text(parts.find((c) => c.row_id === first.row_id && c.column_name === name)?.cell_value) : "";
  return {
    found: first !== undefined,
    partNumber: cell("Part Number"),
    factoryCode: cell("Factory code"),
    partRevision: cell("Part Number Revision"),
    fipgName: cell("FIPG Material Name"),
    fipgCode: cell("FIPG Material Code"),
    matrixName: cell("Matrix Name"),
  };
}

// "A-23" gives "23": the text between the first and the second "-".
export function digitOfMatrixName(matrixName: string): string {
  const pieces = matrixName.split("-");
  return pieces.length < 2 ? "" : pieces[1].trim();
}

// An empty digit is contained in every layout name, so it must never pick one.
export function layoutForDigit(matrices: readonly BarcodeMatrix[], digit: string): BarcodeMatrix | undefined {
  return digit === "" ? undefined : matrixForDigit(matrices, digit);
}

export interface LayoutField {
  name: string;
  type: string;
}

export function layoutFields(matrix: BarcodeMatrix | undefined): LayoutField[] {
  if (!matrix) return [];
  const names = splitMatrixList(matrix.matrix_columns_input);
  const types = splitMatrixList(matrix.matrix_columns_input_type);
  return names.map((name, i) => ({ name, type: types[i] ?? "" }));
}

export const CODE_FIELDS: Readonly<Record<string, string>> = {
  "Cover Material Name": "Cover Material Code",
  "FIPG Material Name": "FIPG Material Code",
  "PSA Supplier": "PSA Supplier Code",
  "Plotting M/C no.": "Plotting M/C no. Code",
  "UV Spec": "UV Spec Code",
  "Aluminum Mill Supplier": "Aluminum Mill Supplier Code",
};

export function codeForChoice(cells: readonly MasterDataCell[], field: string, value: string): string | undefined {
  const chosen = cells.find((c) => c.column_name === field && c.cell_value === value);
  if (!chosen) return undefined;
  const code = cells.find((c) => c.column_name === CODE_FIELDS[field] && c.row_id === chosen.row_id);
  return code?.cell_value ?? undefined;
}

export const DATE_CODE_FIELDS: Readonly<Record<string, string>> = {
  "Plotting Date": "Plotting Date Code",
  "Passivation Date": "Passivation Date Code",
  "Stamping Date": "Stamping Date Code",
  "Fiscal WW of FVMI Date": "Fiscal WW of FVMI",
};

export type DateCheck = { ok: true; code: string } | { ok: false; warning: string };

const later = (a: string, b: string | undefined) => !!b && dayStartTime(a) > dayStartTime(b);
const earlier = (a: string, b: string | undefined) => !!b && dayStartTime(a) < dayStartTime(b);

export function checkDate(
  field: string,
  day: string,
  form: PrepareFormValues,
  years: readonly FiscalYearRow[],
  today: string = todayText(),
): DateCheck {
  const fail = (warning: string): DateCheck => ({ ok: false, warning });
  const notInCalendar = `❌ ${field} (${day}) is not in calendar, please check again.`;
  const passivation = form["Passivation Date"];
  const stamping = form["Stamping Date"];
  const plotting = form["Plotting Date"];
  if (field === "Plotting Date") {
    if (later(day, today)) return fail(`❌ Plotting Date (${day}) cannot be after today, please check again.`);
    if (earlier(day, passivation))
      return fail(`❌ Plotting Date (${day}) < "Passivation Date" (${passivation}), please check again.`);
    if (earlier(day, stamping))
      return fail(`❌ Plotting Date (${day}) < "Stamping Date" (${stamping}), please check again.`);
  } else if (field === "Passivation Date") {
    if (earlier(day, stamping))
      return fail(`❌ Passivation Date (${day}) < "Stamping Date" (${stamping}), please check again.`);
    if (later(day, plotting))
      return fail(`❌ Passivation Date (${day}) > "Plotting Date" (${plotting}), please check again.`);
  } else if (field === "Stamping Date") {
    if (later(day, passivation))
      return fail(`❌ Stamping Date (${day}) > "Passivation Date" (${passivation}), please check again.`);
    if (later(day, plotting))
      return fail(`❌ Stamping Date (${day}) > "Plotting Date" (${plotting}), please check again.`);
  }
  const year = findFiscalYear(years, day);
  if (field === "Fiscal WW of FVMI Date") {
    return year ? { ok: true, code: fiscalWeek(day, year) } : fail("Date is not in calendar, please check again.");
  }
  return year ? { ok: true, code: dateCode(day, year) } : fail(notInCalendar);
}

// A quantity of labels: a whole number of at least 1, as typed.
export function isLabelQuantity(value: string | undefined): boolean {
  return /^\d+$/.test(value ?? "") && Number(value) >= 1;
}

// "End Serial no." follows "Start Serial no." and the quantity, whichever of them changed last.
export function withEndSerial(form: PrepareFormValues, digit: string): PrepareFormValues {
  if (digit === NO_SERIAL_DIGIT) return form;
  const start = form["Start Serial no."] ?? "";
  const quantity = form["2D Barcode Quantity"];
  const next = { ...form };
  delete next["End Serial no."];
  if (start === "" || !isLabelQuantity(quantity)) return next;
  try {
    const range = serialRange(start, Number(quantity));
    if (range.length > 0) next["End Serial no."] = range[range.length - 1];
  } catch {
    // A start that is no serial gives no end; the serial dialog and Save say why.
  }
  return next;
}

// The kinds of field the operator fills; a field of an unknown kind is not shown, so it cannot be
// required either.
const FILLED_KINDS = ["input", "dropdown", "calendar"];

// The layout's fields that the operator fills and that have no value.
export function missingRequiredFields(matrix: BarcodeMatrix | undefined, form: PrepareFormValues): string[] {
  return layoutFields(matrix)
    .filter((f) => FILLED_KINDS.includes(f.type) && (form[f.name] ?? "") === "")
    .map((f) => f.name);
}

export function buildPreparePayload(form: PrepareFormValues, matrix: BarcodeMatrix, now: string): Record<string, string> {
  const payload: Record<string, string> = {};
  for (const [key, value] of Object.entries(form)) if (value !== undefined) payload[key] = value;
  payload["Input 2D Barcode (Start)"] = composeCode(form, text(matrix.matrix_columns), form["Start Serial no."] ?? "");
  payload["Input 2D Barcode (End)"] = composeCode(form, text(matrix.matrix_columns), form["End Serial no."] ?? "");
  payload["Prepare 2D Date"] = now;
  delete payload["Fiscal WW of FVMI Date"];
  return payload;
}

const DAY_FIELDS = ["Plotting Date", "Stamping Date", "Passivation Date", "Fiscal WW of FVMI Date"];

// A loaded record in the form's keys: the operator under "Operate by", stored dates by their day,
// and the two codes left to be composed again.
export function recordToForm(row: Readonly<Record<string, string | null | undefined>>): PrepareFormValues {
  const form: PrepareFormValues = {};
  for (const [key, raw] of Object.entries(row)) {
    if (key.startsWith("_") || key === "ID" || key === "Prepare 2D By") continue;
    if (key === "Input 2D Barcode (Start)" || key === "Input 2D Barcode (End)") continue;
    const value = raw === null || raw === undefined ? "" : String(raw);
    form[key] = DAY_FIELDS.includes(key) ? value.split(" ")[0] : value;
  }
  const operator = text(row["Prepare 2D By"]).trim();
  if (operator !== "" && operator !== "1900-01-01 00:00:00") form["Operate by"] = operator;
  return form;
}

// What the database took on a Save whose record file then failed: the batch and its values
// without the save time, so that a second Save of the same batch does not insert it again.
export function savedBatchKey(payload: Readonly<Record<string, string>>): string {
  const { ["Prepare 2D Date"]: _time, ...rest } = payload;
  return JSON.stringify(Object.entries(rest).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}
