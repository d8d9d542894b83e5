// The scan table of the 2D scan page. It grows by one row per scan for batches of thousands of
// labels, so appending, counting and the duplicate look-up cost the same at any length.

export const NO_2D_LABEL = "No 2D Label";
export const PASS = "PASS";

export interface ScanRow {
  no: string;
  code: string;
  batchNumber: string;
  ovenTimestamp: string;
  timestamp: string;
  exposureMinutes: string;
  status: string;
}

export class ScanTable {
  private rows: ScanRow[] = [];
  private codes = new Set<string>();
  private passed = 0;

  get length(): number {
    return this.rows.length;
  }

  get passedCount(): number {
    return this.passed;
  }

  get failedCount(): number {
    return this.rows.length - this.passed;
  }

  row(index: number): ScanRow | undefined {
    return this.rows[index];
  }

  last(): ScanRow | undefined {
    return this.rows[this.rows.length - 1];
  }

  all(): readonly ScanRow[] {
    return this.rows;
  }

  // Whether an earlier row holds this code; "No 2D Label" rows never count.
  hasCode(code: string): boolean {
    return this.codes.has(code);
  }

  append(row: Omit<ScanRow, "no">): ScanRow {
    const full = { ...row, no: String(this.rows.length + 1) };
    this.rows.push(full);
    if (full.code !== NO_2D_LABEL) this.codes.add(full.code);
    if (full.status === PASS) this.passed++;
    return full;
  }

  clear(): void {
    this.rows = [];
    this.codes = new Set();
    this.passed = 0;
  }

  summaryText(): string {
    return `Total = ${this.length} | Passed = ${this.passedCount} | Failed = ${this.failedCount}`;
  }
}
