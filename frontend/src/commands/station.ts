import { invoke } from "../shell/core";

// Each refreshes an offline cache file from the database and answers "success".
export const saveTbMaterDataToFile = (): Promise<string> => invoke("save_tb_mater_data_to_file");

export const saveTbBarcodeMatrixToFile = (): Promise<string> => invoke("save_tb_barcode_matrix_to_file");

// A row of the operation table or of a record file: column name to text (null for NULL).
export type RecordRow = Record<string, string | null>;

export interface BarcodeMatrix {
  matrix_name: string | null;
  matrix_columns: string | null;
  matrix_columns_input: string | null;
  matrix_columns_input_type: string | null;
}

export const getDataBatchSn = (args: { value: string }): Promise<RecordRow[]> => invoke("get_data_batch_sn", args);

// Today's and yesterday's operation record files, every row.
export const readLogFile = (): Promise<RecordRow[]> => invoke("read_log_file");

export const readTbBarcodeMatrix = (): Promise<BarcodeMatrix[]> => invoke("read_tb_barcode_matrix");

export const checkFileOperationIsOpen = (args: { fileName: string }): Promise<boolean> =>
  invoke("check_file_operation_is_open", args);

export const checkFileBarcodeIsOpen = (args: { fileName: string }): Promise<boolean> => invoke("check_file_barcode_is_open", args);

// This PC's limit object as stored, for example {"Angle": {"Min": "0", "Max": "10"}}.
export const readJsonLimitFile = (args: { filename: string }): Promise<unknown> => invoke("read_json_limit_file", args);
