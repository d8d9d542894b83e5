// The six checks of a scanned 2D code and the comparison of a code with the batch's layout.
import { RUNNING_NUMBER, splitMatrixList } from "./matrix";
import { readNumber } from "./numbers";
import type { OperationRow } from "./operationRecord";

export const SCAN_CHECK_NAMES = [
  "invalid_character",
  "duplicate_qr_code",
  "angle_failed",
  "digits_exceed",
  "exposure_time_failed",
  "barcode_validation",
] as const;

export type ScanCheckName = (typeof SCAN_CHECK_NAMES)[number];

export const STANDARD_SCAN_CHECK_ORDER: readonly ScanCheckName[] = SCAN_CHECK_NAMES;

export const ANGLE_FAILED = "Angle is failed";
export const EXPOSURE_LIMIT_MINUTES = 400;
export const MIN_VALIDATED_CODE_LENGTH = 23;
export const NO_2D_LABEL = "No 2D Label";
export const FAILED_ORIENTATION = "Failed Orientation : ";
const RUNNING_NUMBER_LENGTH = 4;

export interface AngleLimit {
  Min?: unknown;
  Max?: unknown;
}

// One (column name, length) per item of the layout's matrix_columns.
export type SegmentMap = readonly { name: string; length: number }[];

export interface ScanCheckInput {
  newCurrentValue: string;
  scanAngle: number | null;
  isDuplicate: boolean;
  digit: number;
  diffInMinutes: string;
  invalidCharacters: readonly string[];
  angleLimit: AngleLimit;
  // Asked only when the layout check is reached.
  calculateStatus: (code: string, rows: readonly OperationRow[]) => string;
  dataQueried: readonly OperationRow[];
}

export interface ScanCheckResult {
  matched: boolean;
  status: string;
  alertMessage?: string;
}

const chars = (text: string) => Array.from(text);

export interface ScanSplit {
  code: string;
  angle: number | null;
}

// "CODE,12.5" or "CODE:12.5"; a comma wins over a colon, text after a second separator is dropped.
export function splitScanAngle(scanned: string): ScanSplit {
  const text = scanned.trim();
  const separator = text.includes(",") ? "," : text.includes(":") ? ":" : null;
  if (separator === null) return { code: text, angle: null };
  const [code, anglePart] = text.split(separator);
  return { code, angle: readNumber(anglePart) };
}

export function invalidCharacters(code: string): string[] {
  const found: string[] = [];
  for (const ch of chars(code)) if (!/^[A-Za-z0-9]$/.test(ch) && !found.includes(ch)) found.push(ch);
  return found;
}

export interface DuplicateQuestion {
  code: string;
  angleRetryCode: string | null;
  digit: number;
  earlierCodes: readonly string[];
}

export function isDuplicateScan(q: DuplicateQuestion): boolean {
  return (
    q.code !== q.angleRetryCode &&
    q.digit !== MIN_VALIDATED_CODE_LENGTH &&
    q.code !== NO_2D_LABEL &&
    q.earlierCodes.includes(q.code)
  );
}

const miss: ScanCheckResult = { matched: false, status: "" };

export function evaluateScanCheck(name: string, input: ScanCheckInput): ScanCheckResult {
  switch (name) {
    case "invalid_character":
      if (input.invalidCharacters.length === 0) return miss;
      return {
        matched: true,
        status: "Invalid Character",
        alertMessage: `Invalid character(s) found: ${input.invalidCharacters.join(", ")}`,
      };
    case "duplicate_qr_code":
      if (!input.isDuplicate) return miss;
      return { matched: true, status: "Duplicate QR Code", alertMessage: "Duplicate QR Code" };
    case "angle_failed": {
      if (input.scanAngle === null) return miss;
      const min = readNumber(input.angleLimit.Min);
      const max = readNumber(input.angleLimit.Max);
      if (!(input.scanAngle < min || input.scanAngle > max)) return miss;
      return { matched: true, status: ANGLE_FAILED, alertMessage: ANGLE_FAILED };
    }
    case "digits_exceed":
      if (!(chars(input.newCurrentValue).length > input.digit)) return miss;
      return { matched: true, status: "Digits is exceed", alertMessage: `Greater than ${input.digit} digits` };
    case "exposure_time_failed":
      if (!(readNumber(input.diffInMinutes) > EXPOSURE_LIMIT_MINUTES)) return miss;
      return { matched: true, status: "Exposure Time Failed" };
    case "barcode_validation": {
      const status = input.calculateStatus(input.newCurrentValue, input.dataQueried);
      if (status === "") return miss;
      return status === "PASS" ? { matched: true, status } : { matched: true, status, alertMessage: status };
    }
    default:
      return miss;
  }
}

// The first check of the order that matches; an empty status when none does.
export function firstMatchingCheck(order: readonly string[], input: ScanCheckInput): ScanCheckResult {
  for (const name of order) {
    const result = evaluateScanCheck(name, input);
    if (result.matched) return result;
  }
  return miss;
}

export function buildSegmentMap(matrixColumns: string | null | undefined, record: OperationRow): SegmentMap {
  return splitMatrixList(matrixColumns).map((name) => ({
    name,
    length: name === RUNNING_NUMBER ? RUNNING_NUMBER_LENGTH : chars(record[name] ?? "").length,
  }));
}

export function barcodeValidationStatus(
  code: string,
  rows: readonly OperationRow[],
  segments: SegmentMap,
  serials: readonly string[] | null,
): string {
  const symbols = chars(code);
  if (symbols.length < MIN_VALIDATED_CODE_LENGTH || rows.length === 0) return "";
  const record = rows[0];
  let position = 0;
  for (const segment of segments) {
    const text = symbols.slice(position, position + segment.length).join("");
    const passes =
      segment.name === RUNNING_NUMBER ? (serials ?? []).includes(text) : text === (record[segment.name] ?? "");
    if (!passes) return FAILED_ORIENTATION + segment.name;
    position += segment.length;
  }
  return "PASS";
}
