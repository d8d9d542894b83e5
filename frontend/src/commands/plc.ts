import { invoke } from "../shell/core";

// Only the part of the PLC settings the page reads so far.
export interface PlcConfig {
  alert_io?: string;
}

export const isPlcConnected = (): Promise<boolean> => invoke("is_plc_connected");

export const getPlcConfig = (): Promise<PlcConfig | null> => invoke("get_plc_config");

// What the 2D scan page uses of the trigger check and the alert output.
export interface PlcTriggerView {
  is_configured?: boolean;
  use_trigger_check?: boolean;
  trigger_input?: string;
}

export const isPlcConfigured = (): Promise<boolean> => invoke("is_plc_configured");

export const startPlcTriggerMonitor = (): Promise<null> => invoke("start_plc_trigger_monitor");

export const stopPlcTriggerMonitor = (): Promise<null> => invoke("stop_plc_trigger_monitor");

export const stopPlcConnection = (): Promise<null> => invoke("stop_plc_connection");

export const setPlcAlertIo = (args: { on: boolean }): Promise<unknown> => invoke("set_plc_alert_io", args);
