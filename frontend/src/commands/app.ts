import { invoke } from "../shell/core";

export interface PlatformInfo {
  os: string;
  bartender_supported: boolean;
}

export const getAppVersion = (): Promise<string> => invoke("get_app_version");

export const getPlatformInfo = (): Promise<PlatformInfo> => invoke("get_platform_info");

// Ends the process; the answer usually never arrives.
export const killApp = (): Promise<null> => invoke("kill_app");
