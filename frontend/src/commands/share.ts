import { invoke } from "../shell/core";

export interface ShareStatus {
  configured: boolean;
  online: boolean;
  path: string;
  message: string;
}

export interface LinuxShareStatus {
  supported: boolean;
  pkexec_available: boolean;
  cifs_installed: boolean;
  default_mount_point: string;
  mount_point: string;
  unc: string;
  mounted: boolean;
}

export interface MapShareRequest {
  url: string;
  username: string;
  password: string;
  domain: string;
  mount_point: string;
}

export interface ShareMountResult {
  unc: string;
  mount_point: string;
  app_path: string;
  app_path_exists: boolean;
  message: string;
}

export const checkShareStatus = (): Promise<ShareStatus | null> => invoke("check_share_status");

export const getLinuxShareStatus = (): Promise<LinuxShareStatus | null> => invoke("get_linux_share_status");

export const mapLinuxShare = (args: { request: MapShareRequest }): Promise<ShareMountResult> => invoke("map_linux_share", args);

export const unmapLinuxShare = (): Promise<string> => invoke("unmap_linux_share");
