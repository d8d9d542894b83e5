import { useCallback } from "react";
import { errorText, type HandleOpenAlertDialog, type HandleOpenLoader } from "./types";

// Takes a failed task's error in place of the error alert; what it throws goes on to the caller.
export type TaskFailure = (error: unknown) => void;

export type BusyTask = (task: () => Promise<unknown>, onFailure?: TaskFailure) => Promise<void>;

// Runs `task` under the busy overlay: on before it starts, off once it ended either way. A
// failure is shown as an error alert with its text, or handed to `onFailure` instead; the
// overlay is off before the caller goes on.
export async function runBusyTask(
  HandleOpenLoader: HandleOpenLoader,
  HandleOpenAlertDialog: HandleOpenAlertDialog,
  task: () => Promise<unknown>,
  onFailure?: TaskFailure,
): Promise<void> {
  HandleOpenLoader(true);
  try {
    await task();
  } catch (error) {
    if (onFailure) onFailure(error);
    else HandleOpenAlertDialog("error", errorText(error));
  } finally {
    HandleOpenLoader(false);
  }
}

// `runBusyTask` bound to a component's overlay and alerts; the same function while those stay.
export function useBusyTask(HandleOpenLoader: HandleOpenLoader, HandleOpenAlertDialog: HandleOpenAlertDialog): BusyTask {
  return useCallback<BusyTask>(
    (task, onFailure) => runBusyTask(HandleOpenLoader, HandleOpenAlertDialog, task, onFailure),
    [HandleOpenLoader, HandleOpenAlertDialog],
  );
}
