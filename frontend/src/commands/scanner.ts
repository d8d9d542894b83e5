// The code-reader commands of the back end, typed: the endpoint per PC, the listener, the read
// test and the Linux-only set-up.
import { invoke } from "../shell/core";

export interface KeyenceConfigView {
  pc_name: string;
  is_configured: boolean;
  ip: string;
  port: number;
}

export interface KeyenceSaveRequest {
  ip: string;
  port: number;
}

export interface SerialAccessStatus {
  supported: boolean;
  user: string;
  group: string;
  active: boolean;
  needs_relogin: boolean;
  pkexec_available: boolean;
}

export interface NetworkInterfaceInfo {
  name: string;
  mac: string;
  is_usb: boolean;
  is_up: boolean;
  ipv4: string[];
}

export interface KeyenceNetworkStatus {
  supported: boolean;
  netplan_file: string;
  netplan_file_exists: boolean;
  pkexec_available: boolean;
  interfaces: NetworkInterfaceInfo[];
}

export const getKeyenceConfig = () => invoke<KeyenceConfigView>("get_keyence_config");
export const saveKeyenceConfig = (config: KeyenceSaveRequest) => invoke<null>("save_keyence_config", { config });
export const isKeyenceConfigured = () => invoke<boolean>("is_keyence_configured");
export const isKeyenceConnected = () => invoke<boolean>("is_keyence_connected");
export const startKeyenceScannerListener = (ip: string, port: number) => invoke<null>("start_keyence_scanner_listener", { ip, port });
export const stopKeyenceScannerListener = () => invoke<null>("stop_keyence_scanner_listener");
export const restartKeyenceScannerListener = () => invoke<null>("restart_keyence_scanner_listener");
export const probeKeyenceConnection = () => invoke<boolean>("probe_keyence_connection");
export const testReadKeyence = (ip: string, port: number) => invoke<string>("test_read_keyence", { ip, port });

export const getSerialAccessStatus = () => invoke<SerialAccessStatus>("get_serial_access_status");
export const grantSerialAccess = () => invoke<string>("grant_serial_access");
export const getKeyenceNetworkStatus = () => invoke<KeyenceNetworkStatus>("get_keyence_network_status");
export const applyKeyenceNetplan = (iface: string, address: string) => invoke<string>("apply_keyence_netplan", { interface: iface, address });
export const removeKeyenceNetplan = () => invoke<string>("remove_keyence_netplan");
