import type { ReactNode } from "react";

export type AlertKind = "success" | "information" | "warn" | "error";
export type HandleOpenAlertDialog = (kind: AlertKind, message: ReactNode | unknown) => void;
export type HandleOpenLoader = (on: boolean) => void;

// A command's error arrives as its text; anything else is shown by its message or as text.
export function errorText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error && failure.message !== "") return failure.message;
  if (failure !== null && typeof failure === "object") {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return String(failure);
}
