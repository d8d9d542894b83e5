import { invoke } from "../shell/core";

export interface UpdateInfo {
  current_version: string;
  latest_version: string;
  update_available: boolean;
  download_url: string;
  supported: boolean;
  message: string;
}

// `startupLog` makes the check write its steps to the program log.
export const checkAppUpdate = (args: { startupLog: boolean }): Promise<UpdateInfo> => invoke("check_app_update", args);

// Ends the process about 800 ms after a successful answer.
export const applyAppUpdate = (): Promise<{ message: string }> => invoke("apply_app_update");
