import type { ReactNode } from "react";

export type AlertKind = "success" | "information" | "warn" | "error";
export type HandleOpenAlertDialog = (kind: AlertKind, message: ReactNode | unknown) => void;
export type HandleOpenLoader = (on: boolean) => void;

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}
