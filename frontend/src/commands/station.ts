import { invoke } from "../shell/core";

// Each refreshes an offline cache file from the database and answers "success".
export const saveTbMaterDataToFile = (): Promise<string> => invoke("save_tb_mater_data_to_file");

export const saveTbBarcodeMatrixToFile = (): Promise<string> => invoke("save_tb_barcode_matrix_to_file");

// One loaded row of a batch: column name to text, null where the database holds NULL.
export type BatchRow = Record<string, string | null>;

// A 2D-code layout; the last three are brace lists.
export interface BarcodeMatrixRow {
  matrix_name: string | null;
  matrix_columns: string | null;
  matrix_columns_input: string | null;
  matrix_columns_input_type: string | null;
  [column: string]: string | null;
}

// The batch's rows of tb_operation_data, "ID" as text.
export const getDataBatchSn = (args: { value: string }): Promise<BatchRow[]> => invoke("get_data_batch_sn", args);

// Every row of today's and yesterday's operation record files.
export const readLogFile = (): Promise<BatchRow[]> => invoke("read_log_file");

// True when a record file of that day or the day before is held open by another program.
export const checkFileOperationIsOpen = (args: { fileName: string }): Promise<boolean> =>
  invoke("check_file_operation_is_open", args);

export const readTbBarcodeMatrix = (): Promise<BarcodeMatrixRow[]> => invoke("read_tb_barcode_matrix");

export interface LimitSettingsInfo {
  pc_name: string;
  is_configured: boolean;
  Angle: unknown;
}

export const getLimitSettings = (): Promise<LimitSettingsInfo> => invoke("get_limit_settings");

export const readJsonLimitFile = (args: { filename: string }): Promise<unknown> => invoke("read_json_limit_file", args);

export const saveJsonLimitFile = (args: { filename: string; payload: unknown }): Promise<null> =>
  invoke("save_json_limit_file", args);

export type RecordRow = BatchRow;
export type { BarcodeMatrix } from "../steps/matrix";

export const checkPathExists = (args: { path: string }): Promise<boolean> => invoke("check_path_exists", args);

// One cell of tb_master_data; every value is text (null for NULL).
export interface MasterDataCell {
  master_id: string | null;
  column_name: string | null;
  cell_value: string | null;
  row_id: string | null;
}

export const checkFileBarcodeIsOpen = (args: { fileName: string }): Promise<boolean> => invoke("check_file_barcode_is_open", args);
