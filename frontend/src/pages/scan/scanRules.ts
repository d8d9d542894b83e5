// What the scan page needs of the shared page rules: the record's times, the batch's 2D layout
// and serials, and the checks of one code. The page takes them as one value so that its own
// flow can be driven with chosen answers.
import type { BarcodeMatrixRow, BatchRow } from "../../commands/station";

export interface Segment {
  name: string;
  length: number;
}

export interface BatchLayout {
  digit: number;
  segments: Segment[];
  // null keeps the serial list of the batch before (a record without "Start Serial no.").
  serials: string[] | null;
}

export interface ScanCheckContext {
  angleRetryCode: string | null;
  digit: number;
  isDuplicateCode(code: string): boolean;
  exposureMinutes: string;
  angleLimits: unknown;
  segments: Segment[];
  serials: readonly string[];
  loadedRows: readonly BatchRow[];
  order: readonly string[];
}

export interface ScanCheckOutcome {
  code: string;
  angle: number | null;
  status: string;
  message?: string;
  check?: string;
}

export interface ScanRules {
  hasRecordedTime(value: unknown): boolean;
  exposureMinutes(ovenTimeOut: string | null | undefined, now: Date): string;
  todayRecordFileName(now?: Date): string;
  recordNotOnPcText(error: unknown, replacement: string): string;
  getDataFailureText(error: unknown): string;
  errorText(error: unknown): string;
  // Throws the page's failure text when the layout or a column cannot be found.
  batchLayout(record: BatchRow, matrices: readonly BarcodeMatrixRow[]): BatchLayout;
  checkScan(scanned: string, context: ScanCheckContext): ScanCheckOutcome;
}
