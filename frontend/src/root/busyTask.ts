import { useCallback } from "react";
import { errorText, type HandleOpenAlertDialog, type HandleOpenLoader } from "./types";

// Takes a failed task's error in place of the error alert; what it throws goes on to the caller.
export type TaskFailure = (error: unknown) => void;

export type BusyTask = (task: () => Promise<unknown>, onFailure?: TaskFailure) => Promise<void>;

// Draws what `draw` changes in one render before it returns (the page passes React's flushSync):
// a redraw after an await would otherwise wait for React's next task.
export type DrawNow = (draw: () => void) => void;

// Runs `task` under the busy overlay: on before it starts, off once it ended either way. A
// failure is shown as an error alert with its text, or handed to `onFailure` instead; the
// overlay is off before the caller goes on. Given `drawNow`, a task that resolves with a function
// has that function run with the overlay's end inside `drawNow`, so its last redraw, its alert and
// the overlay's end are drawn as soon as its answers are in, in one render.
export async function runBusyTask(
  HandleOpenLoader: HandleOpenLoader,
  HandleOpenAlertDialog: HandleOpenAlertDialog,
  task: () => Promise<unknown>,
  onFailure?: TaskFailure,
  drawNow?: DrawNow,
): Promise<void> {
  HandleOpenLoader(true);
  let end: (() => void) | undefined;
  try {
    const result = await task();
    if (drawNow && typeof result === "function") end = result as () => void;
  } catch (error) {
    if (onFailure) onFailure(error);
    else HandleOpenAlertDialog("error", errorText(error));
  } finally {
    if (end && drawNow) {
      const last = end;
      drawNow(() => {
        try {
          last();
        } finally {
          HandleOpenLoader(false);
        }
      });
    } else {
      HandleOpenLoader(false);
    }
  }
}

// `runBusyTask` bound to a component's overlay and alerts; the same function while those stay.
export function useBusyTask(HandleOpenLoader: HandleOpenLoader, HandleOpenAlertDialog: HandleOpenAlertDialog): BusyTask {
  return useCallback<BusyTask>(
    (task, onFailure) => runBusyTask(HandleOpenLoader, HandleOpenAlertDialog, task, onFailure),
    [HandleOpenLoader, HandleOpenAlertDialog],
  );
}
