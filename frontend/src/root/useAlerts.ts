import { useCallback, useState, type ReactNode } from "react";
import type { AlertKind } from "./types";

export type AlertMessages = Record<AlertKind, ReactNode | unknown | null>;

const none: AlertMessages = { success: null, information: null, warn: null, error: null };

export function useAlerts() {
  const [alerts, setAlerts] = useState<AlertMessages>(none);
  // Stable for the page's life; an update of the latest state so kinds never overwrite each other.
  const HandleOpenAlertDialog = useCallback((kind: AlertKind, message: unknown) => {
    setAlerts((current) => ({ ...current, [kind]: message === undefined ? "" : message }));
  }, []);
  const closeAlert = useCallback((kind: AlertKind) => {
    setAlerts((current) => ({ ...current, [kind]: null }));
  }, []);
  return { alerts, HandleOpenAlertDialog, closeAlert };
}
