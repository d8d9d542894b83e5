import { shellBridge } from "./bridge";
import { invoke } from "./core";

export type EventTarget =
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: "App" }
  | { kind: "Window"; label: string }
  | { kind: "Webview"; label: string };

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

export async function listen<T>(
  event: string,
  handler: EventCallback<T>,
  options: { target?: EventTarget } = {},
): Promise<UnlistenFn> {
  const bridge = shellBridge();
  const handlerId = bridge.transformCallback((message) => handler(message as ShellEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", {
      event,
      target: options.target ?? { kind: "Any" },
      handler: handlerId,
    });
  } catch (error) {
    bridge.unregisterCallback(handlerId);
    throw error;
  }
  return () => {
    bridge.unregisterCallback(handlerId);
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}

export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const stop = await listen<T>(event, (e) => {
    stop();
    handler(e);
  });
  return stop;
}

// To every listener of the page and of the back end.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

export async function emitTo(target: EventTarget | string, event: string, payload?: unknown): Promise<void> {
  const resolved = typeof target === "string" ? { kind: "AnyLabel", label: target } : target;
  await invoke("plugin:event|emit_to", { target: resolved, event, payload: payload ?? null });
}
