import { invoke } from "../shell/core";

// Each refreshes an offline cache file from the database and answers "success".
export const saveTbMaterDataToFile = (): Promise<string> => invoke("save_tb_mater_data_to_file");

export const saveTbBarcodeMatrixToFile = (): Promise<string> => invoke("save_tb_barcode_matrix_to_file");

// A batch's operation record and the last two days' record rows, as JSON objects of texts.
export type RecordRow = Record<string, unknown>;

export const getDataBatchSn = (args: { value: string }): Promise<RecordRow[]> => invoke("get_data_batch_sn", args);

export const readLogFile = (): Promise<RecordRow[]> => invoke("read_log_file");

export const checkPathExists = (args: { path: string }): Promise<boolean> => invoke("check_path_exists", args);

export interface MasterDataCell {
  master_id: string | null;
  column_name: string | null;
  cell_value: string | null;
  row_id: string | null;
}

export interface BarcodeMatrix {
  matrix_name: string | null;
  matrix_columns: string | null;
  matrix_columns_input: string | null;
  matrix_columns_input_type: string | null;
}

// The master data and 2D layouts: online from the database, offline from the local copies.
export const getDataForMappingOperation0390 = (): Promise<MasterDataCell[]> => invoke("get_data_for_mapping_operation_0390");

export const getDataentryForm0390 = (): Promise<BarcodeMatrix[]> => invoke("get_dataentry_form_0390");

export const readTbMaterData = (): Promise<MasterDataCell[]> => invoke("read_tb_mater_data");

export const readTbBarcodeMatrix = (): Promise<BarcodeMatrix[]> => invoke("read_tb_barcode_matrix");
