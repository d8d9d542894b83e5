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
