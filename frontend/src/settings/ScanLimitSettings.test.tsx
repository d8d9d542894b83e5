import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { installPageBridge, renderPage, settle, type PageBridge } from "../testing/page";
import { SCAN_LIMIT_CHANGED } from "../shell/events";
import { ScanLimitSettings } from "./ScanLimitSettings";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
});

// The column's three inputs in order: PC Name, Min, Max.
const field = (label: "Min" | "Max") => screen.getAllByRole("textbox")[label === "Min" ? 1 : 2] as HTMLInputElement;

async function open(answers: Record<string, unknown>) {
  const bridge = installPageBridge(answers);
  const alerts = vi.fn();
  renderPage(<ScanLimitSettings isOpen HandleOpenLoader={() => {}} HandleOpenAlertDialog={alerts} />);
  await settle();
  return { bridge, alerts };
}

const order = (bridge: PageBridge) => bridge.calls.map((c) => (c.cmd === "plugin:event|emit" ? (c.args as { event: string }).event : c.cmd));

describe("ScanLimitSettings", () => {
  it("shows an unconfigured PC, saves trimmed limits, emits the page event and then says so", async () => {
    const { bridge, alerts } = await open({
      get_limit_settings: { pc_name: "PC-A", is_configured: false, Angle: { Min: null, Max: 7 } },
      save_json_limit_file: null,
    });
    expect((screen.getByDisplayValue("PC-A") as HTMLInputElement).readOnly).toBe(true);
    expect(screen.getByTestId("scan-limit-not-configured").textContent).toBe(
      "Angle limit is not configured for this PC (PC-A). Please set Min/Max below and Save.",
    );
    expect(field("Min").value).toBe("");
    expect(field("Max").value).toBe("7");
    fireEvent.change(field("Min"), { target: { value: " 5 " } });
    fireEvent.change(field("Max"), { target: { value: "" } });
    fireEvent.click(screen.getByText("Save for this PC"));
    await settle();
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "save_json_limit_file")?.args).toEqual({
      filename: "limit.json",
      payload: { Angle: { Min: "5", Max: "" } },
    });
    expect(order(bridge).slice(-2)).toEqual(["save_json_limit_file", SCAN_LIMIT_CHANGED]);
    expect(alerts).toHaveBeenLastCalledWith("success", "Scan limit settings saved for PC-A.");
    expect(screen.getByTestId("scan-limit-configured").textContent).toBe("Configured for this PC (PC-A).");
  });

  it("shows a refused save as an error and emits nothing", async () => {
    const { bridge, alerts } = await open({
      get_limit_settings: { pc_name: "", is_configured: false, Angle: "x" },
      save_json_limit_file: () => {
        throw "JSON error: expected value at line 1 column 1";
      },
    });
    expect(screen.queryByTestId("scan-limit-not-configured")).toBeNull();
    fireEvent.click(screen.getByText("Save for this PC"));
    await settle();
    await settle();
    expect(alerts).toHaveBeenLastCalledWith("error", "JSON error: expected value at line 1 column 1");
    expect(order(bridge)).not.toContain(SCAN_LIMIT_CHANGED);
  });

  it("shows a failed load as an error", async () => {
    const { alerts } = await open({
      get_limit_settings: () => {
        throw "Could not read limit.json at /x (local cache also failed)";
      },
    });
    expect(alerts).toHaveBeenLastCalledWith("error", "Could not read limit.json at /x (local cache also failed)");
  });
});
