// One change of a Prepare 2D field (other than the Part Name's serial look-up) applied to a form.
import type { MasterDataCell } from "../../commands/prepare";
import type { FiscalYearRow } from "../../steps/dates";
import {
  CODE_FIELDS,
  DATE_CODE_FIELDS,
  NO_SERIAL_DIGIT,
  checkDate,
  codeForChoice,
  withEndSerial,
  type PartRow,
  type PrepareFormValues,
} from "./prepareRules";

export interface ChangeContext {
  cells: readonly MasterDataCell[];
  years: readonly FiscalYearRow[];
  digit: string;
  revise: boolean;
  today?: string;
}

export interface ChangeOutcome {
  form: PrepareFormValues;
  warning?: string;
}

export function applyFieldChange(form: PrepareFormValues, field: string, value: string, ctx: ChangeContext): ChangeOutcome {
  if (field in CODE_FIELDS) {
    return { form: { ...form, [field]: value, [CODE_FIELDS[field]]: codeForChoice(ctx.cells, field, value) } };
  }
  if (field in DATE_CODE_FIELDS) {
    const codeField = DATE_CODE_FIELDS[field];
    const cleared = { ...form, [field]: "", [codeField]: "" };
    if (value === "") return { form: cleared };
    const check = checkDate(field, value, form, ctx.years, ctx.today);
    if (!check.ok) return { form: cleared, warning: check.warning };
    return { form: { ...form, [field]: value, [codeField]: check.code } };
  }
  if (field === "2D Barcode Quantity") {
    if (ctx.revise) return { form };
    if (ctx.digit !== NO_SERIAL_DIGIT && !form["Start Serial no."]) return { form };
    return { form: withEndSerial({ ...form, [field]: value }, ctx.digit) };
  }
  if (field === "Start Serial no." && !ctx.revise) {
    return { form: withEndSerial({ ...form, [field]: value }, ctx.digit) };
  }
  return { form: { ...form, [field]: value } };
}

export function applyPartChoice(form: PrepareFormValues, partName: string, row: PartRow): PrepareFormValues {
  return {
    ...form,
    "Part Name": partName,
    "Part Number": row.partNumber,
    "Factory Code": row.factoryCode,
    "Part Number Revision": row.partRevision,
    "FIPG Material Name": row.fipgName,
    "FIPG Material Code": row.fipgCode,
  };
}

// The serial that precedes the batch, and the range that follows from it.
export function applyLastSerial(form: PrepareFormValues, lastSerial: string, start: string, digit: string): PrepareFormValues {
  return withEndSerial({ ...form, "Last Serial no.": lastSerial, "Start Serial no.": start }, digit);
}
