import { invoke } from "../shell/core";

export interface ScannedWarnCriteria {
  order: string[];
  plc_alert?: unknown;
  plc_alert_trigger_mismatch?: boolean;
}

export interface ScannedWarnSound {
  preset: string;
  custom_path: string;
}

export const getScannedWarnCriteria = (): Promise<ScannedWarnCriteria> => invoke("get_scanned_warn_criteria");

export const saveScannedWarnCriteria = (args: { config: ScannedWarnCriteria }): Promise<null> =>
  invoke("save_scanned_warn_criteria", args);

export const getScannedWarnSound = (): Promise<ScannedWarnSound> => invoke("get_scanned_warn_sound");

export const saveScannedWarnSound = (args: { config: ScannedWarnSound }): Promise<null> => invoke("save_scanned_warn_sound", args);
