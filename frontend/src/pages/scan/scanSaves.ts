// The calls that store scan rows: one row as it is scanned ("Auto Load"), or the whole table
// with its summary row ("Save Data"). The calls of one save run one after the other and the
// first failure ends it, rejecting with that failure.
import type { BarcodeScanRow, Update0500Values } from "../../commands/steps";
import type { ScanRow, ScanTable } from "./scanTable";

export interface ScanSaveCommands {
  insertBarcodeReading0500(args: { data: BarcodeScanRow[] }): Promise<string>;
  insertBarcodeFileFromOperation0500(args: { data: BarcodeScanRow[]; flag: string }): Promise<string>;
  updateDbFromOperation0500(args: { id: string } & Update0500Values): Promise<string>;
  updateFileFromOperation0500(args: { fileName: string; batchNumber: string; flag: string } & Update0500Values): Promise<string>;
}

export interface SaveTarget {
  // Database and files ("db-on"), or the files alone ("db-off").
  online: boolean;
  // The loaded record's "ID"; a batch loaded from the record files has none.
  id: string;
  recordBatchNumber: string;
  operator: string;
  fileName: string;
}

// A batch read from the record files has no "ID" to address in the database, so it stays on
// the files for its whole run even when the database returns; the resynchronisation carries
// its "db-off" rows later.
export function saveOnline(databaseOnline: boolean, id: string): boolean {
  return databaseOnline && id !== "";
}

export const flagOf = (target: SaveTarget) => (target.online ? "db-on" : "db-off");

const matrixId = (target: SaveTarget) => (target.online ? target.id : "-");

export function barcodeRow(row: ScanRow, target: SaveTarget): BarcodeScanRow {
  return [row.batchNumber, row.code, matrixId(target), row.timestamp, row.status];
}

export function summaryRow(table: ScanTable, target: SaveTarget): BarcodeScanRow {
  return ["", "", matrixId(target), table.last()?.timestamp ?? "", table.summaryText()];
}

const lastScanValues = (row: ScanRow, target: SaveTarget): Update0500Values => ({
  value1: row.code,
  value2: row.timestamp,
  value3: target.operator,
  value4: row.exposureMinutes,
});

async function expectSuccess(call: Promise<string>): Promise<void> {
  const answer = await call;
  if (answer !== "success") throw answer;
}

async function storeRows(
  commands: ScanSaveCommands,
  data: BarcodeScanRow[],
  lastRow: ScanRow | undefined,
  target: SaveTarget,
): Promise<void> {
  const flag = flagOf(target);
  if (target.online) await expectSuccess(commands.insertBarcodeReading0500({ data }));
  await expectSuccess(commands.insertBarcodeFileFromOperation0500({ data, flag }));
  if (!lastRow) return;
  const values = lastScanValues(lastRow, target);
  if (target.online) await expectSuccess(commands.updateDbFromOperation0500({ id: target.id, ...values }));
  await expectSuccess(
    commands.updateFileFromOperation0500({ fileName: target.fileName, batchNumber: target.recordBatchNumber, flag, ...values }),
  );
}

export function saveScanRow(commands: ScanSaveCommands, row: ScanRow, target: SaveTarget): Promise<void> {
  return storeRows(commands, [barcodeRow(row, target)], row, target);
}

// With "Auto Load" on the rows are already stored and only the summary row follows. The last
// row's values go again either way: the rows were stored while the operator field may still have
// been empty, and the operator typed before "Save Data" would otherwise be stored nowhere.
export function saveScanTable(commands: ScanSaveCommands, table: ScanTable, autoLoad: boolean, target: SaveTarget): Promise<void> {
  const summary = summaryRow(table, target);
  const data = autoLoad ? [] : table.all().map((row) => barcodeRow(row, target));
  data.push(summary);
  return storeRows(commands, data, table.last(), target);
}
