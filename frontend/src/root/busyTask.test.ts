import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { runBusyTask, useBusyTask } from "./busyTask";
import type { AlertKind } from "./types";

// Every overlay switch, alert and step of the task in the order they happened.
function journal() {
  const events: string[] = [];
  return {
    events,
    loader: (on: boolean) => void events.push(on ? "overlay on" : "overlay off"),
    alert: (kind: AlertKind, message: unknown) => void events.push(`${kind}: ${String(message)}`),
  };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("busy task", () => {
  it("keeps the overlay on while the task runs and takes it off after", async () => {
    const j = journal();
    let release = () => {};
    const running = runBusyTask(j.loader, j.alert, async () => {
      j.events.push("started");
      await new Promise<void>((resolve) => (release = resolve));
      j.alert("success", "saved");
    });
    expect(j.events).toEqual(["overlay on", "started"]);
    await tick();
    expect(j.events).toEqual(["overlay on", "started"]);
    release();
    await running;
    expect(j.events).toEqual(["overlay on", "started", "success: saved", "overlay off"]);
  });

  it.each<[string, unknown, string]>([
    ["a command's text", "Database not connected", "error: Database not connected"],
    ["an Error", new Error("boom"), "error: boom"],
  ])("alerts %s, then takes the overlay off, and resolves", async (_, failure, alerted) => {
    const j = journal();
    await expect(
      runBusyTask(j.loader, j.alert, async () => {
        throw failure;
      }),
    ).resolves.toBeUndefined();
    expect(j.events).toEqual(["overlay on", alerted, "overlay off"]);
  });

  it("hands a failure to its own handler instead of the alert", async () => {
    const j = journal();
    await runBusyTask(
      j.loader,
      j.alert,
      () => Promise.reject("offline"),
      (error) => j.events.push(`status: ${String(error)}`),
    );
    expect(j.events).toEqual(["overlay on", "status: offline", "overlay off"]);
  });

  it("passes on what the handler throws, with the overlay already off", async () => {
    const j = journal();
    const running = runBusyTask(
      j.loader,
      j.alert,
      () => Promise.reject(new Error("lost")),
      (error) => {
        throw error;
      },
    );
    await expect(running).rejects.toThrow("lost");
    expect(j.events).toEqual(["overlay on", "overlay off"]);
  });

  it("catches a task that throws before its first await", async () => {
    const j = journal();
    await runBusyTask(j.loader, j.alert, () => {
      throw new Error("at once");
    });
    expect(j.events).toEqual(["overlay on", "error: at once", "overlay off"]);
  });

  it("with drawNow, the closing function a task resolves with runs inside it, together with the overlay's end", async () => {
    const j = journal();
    const drawNow = (draw: () => void) => {
      j.events.push("draw now");
      draw();
      j.events.push("drawn");
    };
    await runBusyTask(j.loader, j.alert, async () => () => j.alert("success", "saved"), undefined, drawNow);
    expect(j.events).toEqual(["overlay on", "draw now", "success: saved", "overlay off", "drawn"]);

    // A task without a closing function, a failure, or no drawNow: the overlay ends as before.
    const plain = journal();
    await runBusyTask(plain.loader, plain.alert, async () => "an answer", undefined, drawNow);
    await runBusyTask(plain.loader, plain.alert, () => Promise.reject("refused"), undefined, drawNow);
    await runBusyTask(plain.loader, plain.alert, async () => () => plain.alert("success", "never"));
    expect(plain.events).toEqual(["overlay on", "overlay off", "overlay on", "error: refused", "overlay off", "overlay on", "overlay off"]);
  });

  it("the hook keeps one function while the overlay and alerts stay", async () => {
    const j = journal();
    const other = journal();
    const { result, rerender } = renderHook(({ loader }) => useBusyTask(loader, j.alert), { initialProps: { loader: j.loader } });
    const first = result.current;
    rerender({ loader: j.loader });
    expect(result.current).toBe(first);
    rerender({ loader: other.loader });
    expect(result.current).not.toBe(first);
    await result.current(() => Promise.reject("refused"));
    expect(other.events).toEqual(["overlay on", "overlay off"]);
    expect(j.events).toEqual(["error: refused"]);
  });
});
