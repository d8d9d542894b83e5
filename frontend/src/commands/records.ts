import { invoke } from "../shell/core";

export interface RecordsPathConfig {
  shared_path: string;
  mode: string;
}

export interface RecordsPathInfo {
  shared_path: string;
  mode: string;
  pc_name: string;
  local_path: string;
  exe_dir: string;
  using_shared: boolean;
  configured: boolean;
  running_from_share: boolean;
  status: string;
}

// How many record files the save copied into the new folder, and from where.
export interface RecordsCopyResult {
  copied: number;
  source: string;
  message: string;
}

export const getRecordsPathConfig = (): Promise<RecordsPathInfo> => invoke("get_records_path_config");

export const testRecordsPath = (args: { path: string }): Promise<string> => invoke("test_records_path", args);

export const saveRecordsPathConfig = (args: { config: RecordsPathConfig }): Promise<RecordsCopyResult> =>
  invoke("save_records_path_config", args);

export const importOperationRecordFile = (args: { source: string }): Promise<string> =>
  invoke("import_operation_record_file", args);
