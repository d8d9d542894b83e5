import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { DRAG_REGION_ATTRIBUTE, CLOSE_REQUESTED_EVENT } from "../shell/window";
import { DB_STATUS_CHANGED, KEYENCE_STATUS_CHANGED, PLC_STATUS_CHANGED, SHARE_STATUS_CHANGED } from "../shell/events";
import { installPageBridge, renderPage, settle } from "../testing/page";
import { resetPageStateForTests } from "../widgets/pageState";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
  localStorage.clear();
  resetPageStateForTests();
  vi.useRealTimers();
});

const reject = (text: string) => () => Promise.reject(text);

describe("AppRoot", () => {
  it("makes its start-up calls in one order, the closed settings dialog's among them", async () => {
    const bridge = installPageBridge({ check_db_status: true });
    renderPage(<AppRoot />);
    await settle();
    await settle();
    expect(bridge.calls.map((c) => c.cmd)).toEqual([
      "get_platform_info",
      ...Array(4).fill("plugin:event|listen"),
      "get_app_version",
      "plugin:event|listen",
      "stop_plc_connection",
      "check_app_update",
      "check_db_status",
      "check_share_status",
      "is_keyence_connected",
      "is_plc_connected",
      "save_tb_mater_data_to_file",
      "save_tb_barcode_matrix_to_file",
    ]);
  });

  it("shows the version that get_app_version answers on a drag-region bar", async () => {
    installPageBridge();
    const { container } = renderPage(<AppRoot />);
    expect(await screen.findByText("v0.3.3")).toBeTruthy();
    const bar = container.querySelector(`[${DRAG_REGION_ATTRIBUTE}]`);
    expect(bar?.querySelectorAll(`[${DRAG_REGION_ATTRIBUTE}]`).length).toBe(0);
  });

  it("shows no version part while the command fails", async () => {
    installPageBridge({ get_app_version: reject("boom") });
    renderPage(<AppRoot />);
    await settle();
    expect(screen.queryByText(/^v\d/)).toBeNull();
    expect(screen.getByText("BRYL Traceability")).toBeTruthy();
  });

  it("follows the database status and asks for the caches on every return", async () => {
    const bridge = installPageBridge({ check_db_status: true });
    renderPage(<AppRoot />);
    await settle();
    expect(screen.getByTestId("chip-db").textContent).toBe("Database Online");
    expect(screen.getByRole("button", { name: "Database" })).toBeTruthy();
    expect(bridge.count("save_tb_mater_data_to_file")).toBe(1);
    expect(bridge.count("save_tb_barcode_matrix_to_file")).toBe(1);

    bridge.emitEvent(DB_STATUS_CHANGED, false);
    expect(screen.getByTestId("chip-db").textContent).toBe("Database Offline");
    expect(screen.queryByRole("button", { name: "Database" })).toBeNull();
    bridge.emitEvent(DB_STATUS_CHANGED, true);
    bridge.emitEvent(DB_STATUS_CHANGED, true);
    expect(bridge.count("save_tb_mater_data_to_file")).toBe(3);

    // Outside act, as the shell delivers it: the chip changes within the event's own call.
    const listen = bridge.calls.find((c) => c.cmd === "plugin:event|listen" && (c.args as { event: string }).event === DB_STATUS_CHANGED)!;
    const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    env.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      bridge.fire((listen.args as { handler: number }).handler, { event: DB_STATUS_CHANGED, id: 1, payload: false });
      expect(screen.getByTestId("chip-db").textContent).toBe("Database Offline");
    } finally {
      env.IS_REACT_ACT_ENVIRONMENT = true;
    }
  });

  it("drives the share, Keyence and PLC chips from their events", async () => {
    const bridge = installPageBridge({ is_plc_connected: reject("x") });
    renderPage(<AppRoot />);
    await settle();
    expect(screen.getByTestId("chip-share").textContent).toBe("Share Not Set");
    expect(screen.queryByTestId("chip-keyence")).toBeNull();
    bridge.emitEvent(SHARE_STATUS_CHANGED, { configured: true, online: false, path: "/mnt/s", message: "Shared folder is unreachable." });
    bridge.emitEvent(KEYENCE_STATUS_CHANGED, true);
    bridge.emitEvent(PLC_STATUS_CHANGED, true);
    expect(screen.getByTestId("chip-share").textContent).toBe("Share Offline");
    expect(screen.getByTestId("chip-keyence").textContent).toBe("Keyence Online");
    expect(screen.getByTestId("chip-plc").textContent).toBe("PLC Online");
    bridge.emitEvent(SHARE_STATUS_CHANGED, { configured: true, online: true, path: "", message: "" });
    expect(screen.getByTestId("chip-share").textContent).toBe("Share Online");
  });

  it.each([
    {
      failure: "a failed listener, with its prefix",
      commands: { "plugin:event|listen": (args: { event: string }) => (args.event === PLC_STATUS_CHANGED ? Promise.reject("denied") : 1) },
      shown: "ERROR PLC LISTENER: denied",
    },
    { failure: "a failed database check", commands: { check_db_status: reject("locked") }, shown: "ERROR DB CHECK: locked" },
  ])("reports $failure in the error dialog", async ({ commands, shown }) => {
    installPageBridge(commands);
    renderPage(<AppRoot />);
    await settle();
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("error")).toBeTruthy();
    expect(within(dialog).getByText(shown)).toBeTruthy();
  });

  it("asks before exiting; No keeps the program, Yes calls kill_app; the focus starts on No", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const bridge = installPageBridge({ kill_app: () => new Promise(() => {}) });
    renderPage(<AppRoot />);
    await settle();
    fireEvent.click(document.getElementById("close-btn")!);
    expect(screen.getByText("Are you sure to close the application?")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(document.activeElement?.textContent).toBe("No");
    fireEvent.click(screen.getByText("No"));
    await settle();
    expect(bridge.count("kill_app")).toBe(0);

    bridge.emitEvent(CLOSE_REQUESTED_EVENT, null);
    await settle();
    expect(bridge.count("plugin:window|destroy")).toBe(0);
    fireEvent.click(await screen.findByText("Yes"));
    expect(bridge.count("kill_app")).toBe(1);
  });

  it("keeps the busy overlay on after an update is applied and hides it when applying fails", async () => {
    let fail = false;
    installPageBridge({
      check_app_update: { current_version: "0.3.3", latest_version: "0.4.0", update_available: true, download_url: "", supported: true, message: "New" },
      apply_app_update: () => (fail ? Promise.reject({ message: "no disk" }) : { message: "Restarting" }),
    });
    renderPage(<AppRoot />);
    const button = await screen.findByText("Update to v0.4.0");
    fail = true;
    fireEvent.click(button);
    await settle();
    expect(screen.getByRole("dialog").textContent).toContain("no disk");
    expect(screen.getByTestId("busy-overlay").dataset.open).toBe("false");
    fail = false;
    fireEvent.click(screen.getByText("Update to v0.4.0"));
    await settle();
    expect(screen.getByText("Restarting")).toBeTruthy();
    expect(screen.getByTestId("busy-overlay").dataset.open).toBe("true");
  });

  it("switches the language of the bar and remembers it", async () => {
    installPageBridge({ check_db_status: true });
    renderPage(<AppRoot />);
    await settle();
    fireEvent.click(screen.getByText("TH"));
    expect(screen.getByTestId("chip-db").textContent).toBe("ฐานข้อมูลออนไลน์");
    expect(screen.getByText("BRYL Traceability")).toBeTruthy();
    expect(localStorage.getItem("bryl.locale")).toBe("th");
  });
});
