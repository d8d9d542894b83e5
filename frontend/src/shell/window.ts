import { shellBridge } from "./bridge";
import { invoke } from "./core";
import { listen, type UnlistenFn } from "./event";

// The attribute that makes an element a drag region of the frameless window: a press on the
// element itself (not on a child) moves the window, a double click toggles maximise.
export const DRAG_REGION_ATTRIBUTE = "data-bryl-drag-region";

export const CLOSE_REQUESTED_EVENT = "bryl://close-requested";

export class CloseRequestedEvent {
  private prevented = false;
  preventDefault(): void {
    this.prevented = true;
  }
  isPreventDefault(): boolean {
    return this.prevented;
  }
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export class ShellWindow {
  constructor(readonly label: string) {}

  private call<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${operation}`, { label: this.label, ...args });
  }

  minimize(): Promise<void> {
    return this.call("minimize");
  }
  maximize(): Promise<void> {
    return this.call("maximize");
  }
  toggleMaximize(): Promise<void> {
    return this.call("toggle_maximize");
  }
  close(): Promise<void> {
    return this.call("close");
  }
  setResizable(resizable: boolean): Promise<void> {
    return this.call("set_resizable", { value: resizable });
  }
  startDragging(): Promise<void> {
    return this.call("start_dragging");
  }
  isMaximized(): Promise<boolean> {
    return this.call("is_maximized");
  }
  isMinimized(): Promise<boolean> {
    return this.call("is_minimized");
  }
  isResizable(): Promise<boolean> {
    return this.call("is_resizable");
  }
  title(): Promise<string> {
    return this.call("title");
  }
  innerSize(): Promise<PhysicalSize> {
    return this.call("inner_size");
  }

  // The handler decides: unless it prevents the request, the shell is asked to destroy the
  // window (which this program's page is not allowed to do).
  async onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen(
      CLOSE_REQUESTED_EVENT,
      async () => {
        const event = new CloseRequestedEvent();
        await handler(event);
        if (!event.isPreventDefault()) {
          await this.call("destroy").catch(() => {});
        }
      },
      { target: { kind: "Window", label: this.label } },
    );
  }
}

export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(shellBridge().windowLabel);
}
