import { invoke } from "../shell/core";

// Each refreshes an offline cache file from the database and answers "success".
export const saveTbMaterDataToFile = (): Promise<string> => invoke("save_tb_mater_data_to_file");

export const saveTbBarcodeMatrixToFile = (): Promise<string> => invoke("save_tb_barcode_matrix_to_file");
