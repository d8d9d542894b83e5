// The commands of the process steps that the operation pages call.
import { invoke } from "../shell/core";
import type { BarcodeMatrix } from "./station";

export const getDataentryForm0390 = (): Promise<BarcodeMatrix[]> => invoke("get_dataentry_form_0390");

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
