// The commands of step 0390 (Prepare 2D) and the look-ups its page and revise dialog use.
import { invoke } from "../shell/core";
import type { BarcodeMatrix } from "../steps/matrix";
import type { MasterDataCell } from "./station";

// The tb_master_data cell is the station's; the 0390 page takes it from here with its commands.
export type { MasterDataCell };

export interface LastSnResult {
  found: boolean;
  last_sn: string;
  source: "database" | "csv" | "none";
}

// Record column names (and "Operate by") to text.
export type PreparePayload = Record<string, string>;

// A batch's row from the database or a record file: column name to text (null for NULL).
export type BatchRecordRow = Record<string, string | null>;

export const getDataForMappingOperation0390 = (): Promise<MasterDataCell[]> =>
  invoke("get_data_for_mapping_operation_0390");

export const readTbMaterData = (): Promise<MasterDataCell[]> => invoke("read_tb_mater_data");

export const getDataentryForm0390 = (): Promise<BarcodeMatrix[]> => invoke("get_dataentry_form_0390");

export { getDataBatchSn, readTbBarcodeMatrix } from "./station";

export const resolveLastSn0390 = (args: { partNumber: string }): Promise<LastSnResult> =>
  invoke("resolve_last_sn_0390", args);

export const insertFileFromOperation0390 = (args: { payload: PreparePayload; flag: string }): Promise<string> =>
  invoke("insert_file_from_operation_0390", args);

export const insertDbFromOperation0390 = (args: { payload: PreparePayload }): Promise<string> =>
  invoke("insert_db_from_operation_0390", args);

export const getBatchRecordFromFile0390 = (args: { batchNumber: string }): Promise<BatchRecordRow[]> =>
  invoke("get_batch_record_from_file_0390", args);

export const updateDbRecordFromOperation0390 = (args: { id: string; payload: PreparePayload }): Promise<string> =>
  invoke("update_db_record_from_operation_0390", args);

export const updateRecordFileByBatch0390 = (args: {
  batchNumber: string;
  payload: PreparePayload;
  flag: string;
}): Promise<string> => invoke("update_record_file_by_batch_0390", args);
