import { invoke } from "../shell/core";
import type { BarcodeMatrixRow } from "./station";

// The 2D-code layouts of tb_barcode_matrix, read while the database is online.
export const getDataentryForm0390 = (): Promise<BarcodeMatrixRow[]> => invoke("get_dataentry_form_0390");

// Oven time-out, stamped with the server's clock.
export const updateDbFromOperation0400 = (args: { id: string; operateBy: string }): Promise<string> =>
  invoke("update_db_from_operation_0400", args);

export const updateFileFromOperation0400 = (args: {
  fileName: string;
  batchNumber: string;
  operateBy: string;
  flag: string;
}): Promise<string> => invoke("update_file_from_operation_0400", args);

// MBB packing time with the exposure minutes the page computed.
export const updateDbFromOperation0610 = (args: { id: string; operateBy: string; diffTime: string }): Promise<string> =>
  invoke("update_db_from_operation_0610", args);

export const updateFileFromOperation0610 = (args: {
  fileName: string;
  batchNumber: string;
  operateBy: string;
  diffTime: string;
  flag: string;
}): Promise<string> => invoke("update_file_from_operation_0610", args);

// One scan row as both barcode commands read it: batch, code, matrix id, scan time, result.
export type BarcodeScanRow = [string, string, string, string, string];

export type Update0500Values = { value1: string; value2: string; value3: string; value4: string };

export const insertBarcodeReading0500 = (args: { data: BarcodeScanRow[] }): Promise<string> =>
  invoke("insert_barcode_reading_0500", args);

export const insertBarcodeFileFromOperation0500 = (args: { data: BarcodeScanRow[]; flag: string }): Promise<string> =>
  invoke("insert_barcode_file_from_operation_0500", args);

export const updateDbFromOperation0500 = (args: { id: string } & Update0500Values): Promise<string> =>
  invoke("update_db_from_operation_0500", args);

export const updateFileFromOperation0500 = (
  args: { fileName: string; batchNumber: string; flag: string } & Update0500Values,
): Promise<string> => invoke("update_file_from_operation_0500", args);
