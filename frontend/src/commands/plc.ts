import { invoke } from "../shell/core";

// Only the part of the PLC settings the page reads so far.
export interface PlcConfig {
  alert_io?: string;
}

export const isPlcConnected = (): Promise<boolean> => invoke("is_plc_connected");

export const getPlcConfig = (): Promise<PlcConfig | null> => invoke("get_plc_config");
