export { invoke, convertFileSrc } from "./core";
export { listen, once, emit, emitTo } from "./event";
export type { ShellEvent, EventCallback, UnlistenFn, EventTarget } from "./event";
export { getCurrentWindow, ShellWindow, CloseRequestedEvent, DRAG_REGION_ATTRIBUTE, CLOSE_REQUESTED_EVENT } from "./window";
export * as dialog from "./dialog";
