// The PLC commands of the back end, typed: settings per PC, ports, status, the I/O snapshot and
// connection test, the trigger session and monitor, the alert output and the trigger test log.
import { invoke } from "../shell/core";

export type PlcProtocol = "programming_port" | "computer_link" | "modbus_rtu";
export type PlcBrand = "fx2n_14mr" | "xinje_mitsubishi";
export type PlcParity = "none" | "even" | "odd";

export interface PlcIoLabel {
  name: string;
  label: string;
}

export interface PlcConfig {
  port_name: string;
  baud_rate: number;
  data_bits: number;
  parity: PlcParity;
  stop_bits: number;
  station_number: number;
  message_wait: number;
  use_crlf: boolean;
  sum_check: boolean;
  timeout_ms: number;
  protocol: PlcProtocol;
  brand: PlcBrand;
  io_labels: PlcIoLabel[];
  use_trigger_check: boolean;
  trigger_input: string;
  use_alert_io: boolean;
  alert_io: string;
}

export interface PlcConfigView extends PlcConfig {
  pc_name: string;
  is_configured: boolean;
}

export interface SerialPortInfo {
  name: string;
  description: string;
}

export interface PlcIoPoint {
  name: string;
  on: boolean;
}

export interface PlcIoSnapshot {
  inputs: PlcIoPoint[];
  outputs: PlcIoPoint[];
  raw_message: string;
}

export interface PlcTestResult {
  success: boolean;
  message: string;
}

export interface PlcTriggerTestLogRow {
  event: string;
  trigger_count: number;
  unit_count: number;
  scan_value: string;
  scan_source: string;
  plc_input: string;
  mismatch: string;
}

export const getPlcConfig = () => invoke<PlcConfigView>("get_plc_config");
export const isPlcConfigured = () => invoke<boolean>("is_plc_configured");
export const listPlcSerialPorts = () => invoke<SerialPortInfo[]>("list_plc_serial_ports");
export const isPlcConnected = () => invoke<boolean>("is_plc_connected");
export const stopPlcTriggerMonitor = () => invoke<null>("stop_plc_trigger_monitor");
export const savePlcConfig = (args: { config: PlcConfig }) => invoke<null>("save_plc_config", args);
export const testPlcConnection = (args: { config: PlcConfig }) => invoke<PlcTestResult>("test_plc_connection", args);
export const probePlcConnection = () => invoke<boolean>("probe_plc_connection");
export const readPlcIo = (args: { config: PlcConfig }) => invoke<PlcIoSnapshot>("read_plc_io", args);
export const readPlcIoSaved = () => invoke<PlcIoSnapshot>("read_plc_io_saved");
// Without a config the saved settings of this PC are used.
export const openPlcTriggerSession = (args: { config?: PlcConfig | null } = {}) => invoke<null>("open_plc_trigger_session", args);
export const readPlcTriggerBit = () => invoke<boolean>("read_plc_trigger_bit");
export const closePlcTriggerSession = () => invoke<null>("close_plc_trigger_session");
export const startPlcTriggerMonitor = () => invoke<null>("start_plc_trigger_monitor");
export const stopPlcConnection = () => invoke<null>("stop_plc_connection");
export const setPlcAlertIo = (args: { on: boolean; config?: PlcConfig | null }) => invoke<null>("set_plc_alert_io", args);
export const startPlcTriggerTestLog = (args: { pcName: string; plcInput: string; scanSource: string }) =>
  invoke<string>("start_plc_trigger_test_log", args);
export const appendPlcTriggerTestLog = (args: { filePath: string; row: PlcTriggerTestLogRow }) =>
  invoke<null>("append_plc_trigger_test_log", args);
