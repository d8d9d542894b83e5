// The scan page's rules, from the step pages' shared functions.
import type { BarcodeMatrixRow, BatchRow } from "../../commands/station";
import { matrixForDigit, RUNNING_NUMBER, splitMatrixList } from "../../steps/matrix";
import {
  errorText,
  exposureMinutes,
  getDataFailureText,
  hasRecordedTime,
  PageFailure,
  recordNotOnPcText,
  todayRecordFileName,
} from "../../steps/operationRecord";
import {
  barcodeValidationStatus,
  buildSegmentMap,
  evaluateScanCheck,
  invalidCharacters,
  isDuplicateScan,
  splitScanAngle,
  type AngleLimit,
  type ScanCheckInput,
} from "../../steps/scanChecks";
import { batchSerials } from "../../steps/serials";
import type { BatchLayout, ScanCheckContext, ScanCheckOutcome, ScanRules } from "./scanRules";

const LOAD_PLACE = "0500 : 2D Scan, Get Data";

function batchLayout(record: BatchRow, matrices: readonly BarcodeMatrixRow[]): BatchLayout {
  const serials = batchSerials(record);
  const digit = [...(record["Input 2D Barcode (Start)"] ?? "")].length;
  const layout = matrixForDigit(matrices, String(digit));
  if (!layout) throw new PageFailure(`No 2D layout for ${digit} digits`, LOAD_PLACE);
  for (const name of splitMatrixList(layout.matrix_columns)) {
    if (name !== RUNNING_NUMBER && !(name in record)) throw new PageFailure(`Column '${name}' not found`, LOAD_PLACE);
  }
  return { digit, segments: [...buildSegmentMap(layout.matrix_columns, record)], serials };
}

function checkScan(scanned: string, context: ScanCheckContext): ScanCheckOutcome {
  const { code, angle } = splitScanAngle(scanned);
  // The table's set of codes answers whether an earlier row holds this one.
  const earlierCodes = context.isDuplicateCode(code) ? [code] : [];
  const limits = context.angleLimits !== null && typeof context.angleLimits === "object" ? (context.angleLimits as AngleLimit) : {};
  const input: ScanCheckInput = {
    newCurrentValue: code,
    scanAngle: angle,
    isDuplicate: isDuplicateScan({ code, angleRetryCode: context.angleRetryCode, digit: context.digit, earlierCodes }),
    digit: context.digit,
    diffInMinutes: context.exposureMinutes,
    invalidCharacters: invalidCharacters(code),
    angleLimit: limits,
    calculateStatus: (c, rows) => barcodeValidationStatus(c, rows, context.segments, context.serials),
    dataQueried: context.loadedRows,
  };
  for (const check of context.order) {
    const result = evaluateScanCheck(check, input);
    if (result.matched) return { code, angle, status: result.status, message: result.alertMessage, check };
  }
  return { code, angle, status: "" };
}

export const scanPageRules: ScanRules = {
  hasRecordedTime,
  exposureMinutes,
  todayRecordFileName,
  recordNotOnPcText,
  getDataFailureText,
  errorText,
  batchLayout,
  checkScan,
};
