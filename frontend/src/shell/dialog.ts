import { invoke } from "./core";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

// The chosen path, the chosen paths when `multiple`, or null when the user cancels.
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}

export async function message(text: string, options: MessageDialogOptions = {}): Promise<void> {
  await invoke("plugin:dialog|message", { message: text, ...options });
}

export function ask(text: string, options: MessageDialogOptions = {}): Promise<boolean> {
  return invoke("plugin:dialog|ask", { message: text, ...options });
}

export function confirm(text: string, options: MessageDialogOptions = {}): Promise<boolean> {
  return invoke("plugin:dialog|confirm", { message: text, ...options });
}
