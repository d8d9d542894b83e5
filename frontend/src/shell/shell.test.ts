import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "./core";
import { emit, listen } from "./event";
import { CLOSE_REQUESTED_EVENT, getCurrentWindow } from "./window";
import { open } from "./dialog";
import { DB_STATUS_CHANGED, PLC_CONFIG_CHANGED } from "./events";
import { installFakeBridge } from "./testing";

afterEach(() => {
  delete window.__BRYL__;
});

describe("invoke", () => {
  it("resolves with the answer and rejects with the error text", async () => {
    installFakeBridge((cmd) => {
      if (cmd === "get_app_version") return "0.3.3";
      throw "Command nope not found";
    });
    await expect(invoke("get_app_version")).resolves.toBe("0.3.3");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("rejects when the page runs outside the shell", async () => {
    await expect(invoke("get_app_version")).rejects.toThrow("The desktop shell is not available");
  });
});

describe("events", () => {
  it("delivers payloads and stops listening with the event and its id", async () => {
    const bridge = installFakeBridge((cmd) => (cmd === "plugin:event|listen" ? 7 : null));
    const seen: unknown[] = [];
    const stop = await listen<boolean>(DB_STATUS_CHANGED, (e) => seen.push(e.payload));
    const listenCall = bridge.calls[0];
    expect(listenCall.cmd).toBe("plugin:event|listen");
    const { handler, target } = listenCall.args as { handler: number; target: unknown };
    expect(target).toEqual({ kind: "Any" });

    bridge.fire(handler, { event: DB_STATUS_CHANGED, id: 7, payload: true });
    expect(seen).toEqual([true]);

    stop();
    expect(bridge.callbacks.has(handler)).toBe(false);
    expect(bridge.calls[1]).toEqual({
      cmd: "plugin:event|unlisten",
      args: { event: DB_STATUS_CHANGED, eventId: 7 },
    });
  });

  it("drops the callback when the registration is refused", async () => {
    const bridge = installFakeBridge(() => {
      throw "Command plugin:event|listen not allowed by ACL";
    });
    await expect(listen("x", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(bridge.callbacks.size).toBe(0);
  });

  it("emits with a null payload when none is given", async () => {
    const bridge = installFakeBridge();
    await emit(PLC_CONFIG_CHANGED);
    expect(bridge.calls).toEqual([{ cmd: "plugin:event|emit", args: { event: PLC_CONFIG_CHANGED, payload: null } }]);
  });
});

describe("window", () => {
  it("names its window in every operation", async () => {
    const bridge = installFakeBridge();
    await getCurrentWindow().minimize();
    await getCurrentWindow().toggleMaximize();
    expect(bridge.calls).toEqual([
      { cmd: "plugin:window|minimize", args: { label: "main" } },
      { cmd: "plugin:window|toggle_maximize", args: { label: "main" } },
    ]);
  });

  it.each([
    [true, []],
    [false, ["plugin:window|destroy"]],
  ])("a close request prevented=%s asks to destroy: %j", async (prevent, expected) => {
    const bridge = installFakeBridge((cmd) => (cmd === "plugin:event|listen" ? 1 : null));
    await getCurrentWindow().onCloseRequested((event) => {
      if (prevent) event.preventDefault();
    });
    const args = bridge.calls[0].args as { event: string; target: unknown; handler: number };
    expect(args.event).toBe(CLOSE_REQUESTED_EVENT);
    expect(args.target).toEqual({ kind: "Window", label: "main" });
    bridge.calls.length = 0;
    bridge.fire(args.handler, { event: CLOSE_REQUESTED_EVENT, id: 1, payload: null });
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.calls.map((c) => c.cmd)).toEqual(expected);
  });
});

describe("dialog", () => {
  it("passes the picker's filters through", async () => {
    const bridge = installFakeBridge(() => "/home/op/beep.wav");
    const filters = [{ name: "Audio", extensions: ["wav", "mp3", "ogg"] }];
    await expect(open({ multiple: false, filters })).resolves.toBe("/home/op/beep.wav");
    expect(bridge.calls[0]).toEqual({ cmd: "plugin:dialog|open", args: { options: { multiple: false, filters } } });
  });
});
