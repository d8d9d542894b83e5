import type { ComponentType } from "react";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../root/types";

export interface SettingsSectionProps {
  isOpen: boolean;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

export interface SettingsSlot {
  name: string;
  widthClass: string;
  // Absent until the column is built.
  component: ComponentType<SettingsSectionProps> | null;
  bartender?: boolean;
}
