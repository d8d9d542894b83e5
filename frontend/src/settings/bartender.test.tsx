import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { BartenderSettings } from "./BartenderSettings";
import { FormatMappingDialog } from "../dialogs/FormatMappingDialog";
import { installPageBridge, renderPage, settle } from "../testing/page";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
});

const info = (confirmed: boolean) => ({
  "BarTender Executable": "C:\\BT\\bartend.exe",
  "Folder Label Format": "\\\\srv\\formats",
  "Data Source Path": "C:\\Station\\Configuration",
  "Confirmed On This PC": confirmed,
});

function mountColumn() {
  const alerts: [string, unknown][] = [];
  renderPage(<BartenderSettings isOpen HandleOpenLoader={() => {}} HandleOpenAlertDialog={(kind, message) => alerts.push([kind, message])} />);
  return alerts;
}

describe("BartenderSettings", () => {
  it("marks each path, asks for confirmation of copied settings and saves both as shown", async () => {
    const bridge = installPageBridge({
      get_bartender_config: info(false),
      check_path_exists: (args: { path: string }) => args.path.endsWith(".exe"),
      "plugin:dialog|open": "D:\\Formats",
    });
    const alerts = mountColumn();
    await settle();
    expect(screen.getByTestId("bartender-executable").querySelector("[data-testid=path-found]")).toBeTruthy();
    expect(screen.getByTestId("bartender-folder").querySelector("[data-testid=path-missing]")).toBeTruthy();
    expect(screen.getByTestId("bartender-data-source").textContent).toBe("Configuration (C:\\Station\\Configuration)");
    expect(screen.getByTestId("bartender-not-confirmed")).toBeTruthy();

    fireEvent.click(screen.getAllByText("Browse")[1]);
    await settle();
    expect(screen.getByDisplayValue("D:\\Formats")).toBeTruthy();
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "save_bartender_config")!.args).toEqual({
      config: { "BarTender Executable": "C:\\BT\\bartend.exe", "Folder Label Format": "D:\\Formats" },
    });
    expect(alerts).toEqual([["success", "BarTender settings saved successfully."]]);
    expect(screen.queryByTestId("bartender-not-confirmed")).toBeNull();
  });
});

const matrices = [{ matrix_name: "A-23", matrix_columns: '{"Part Number","Shift"}', matrix_columns_input: null, matrix_columns_input_type: null }];

function mountDialog() {
  const alerts: [string, unknown][] = [];
  renderPage(
    <FormatMappingDialog
      isOpen
      formats={["A-23 Digits-Manual.btw", "C-36 Digits-Manual.btw"]}
      matrices={matrices}
      HandleClose={() => {}}
      HandleOpenLoader={() => {}}
      HandleOpenAlertDialog={(kind, message) => alerts.push([kind, message])}
    />,
  );
  return alerts;
}

async function choose(name: string) {
  fireEvent.click(screen.getByTestId("format-mapping-dialog").querySelector("button[type=button]:not([aria-label])")!);
  fireEvent.click(await screen.findByText(name));
  await settle();
}

describe("FormatMappingDialog", () => {
  it("edits an existing mapping, keeping its older keys and adding the serial", async () => {
    const bridge = installPageBridge({ read_format_bartender_config: { "Part Number": "A1", Old: "Z9" } });
    const alerts = mountDialog();
    await choose("A-23 Digits-Manual.btw");
    expect(screen.getByTestId("mapping-state").textContent).toBe("● EDITING EXISTING CONFIG");
    expect(screen.getByTestId("mapping-file").textContent).toBe("A-23 Digits-Manual.json");
    expect(screen.getAllByTestId("mapping-row")).toHaveLength(2);
    fireEvent.change(screen.getAllByPlaceholderText("e.g. A1")[1], { target: { value: " S1 " } });
    fireEvent.click(screen.getByText("Update Configuration"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "save_format_bartender_config")!.args).toEqual({
      filename: "A-23 Digits-Manual",
      payload: { "Part Number": "A1", Old: "Z9", Shift: "S1", ":RUNNING_NUMBER:": ":RUNNING_NUMBER:" },
    });
    expect(alerts).toEqual([["success", "Saved Successfully!"]]);
  });

  it("starts a new configuration when no mapping file exists, with no rows without a layout", async () => {
    installPageBridge({ read_format_bartender_config: () => Promise.reject("Could not find C-36 Digits-Manual.json beside the program or in the local cache") });
    mountDialog();
    expect((screen.getByText("Save Configuration").closest("button") as HTMLButtonElement).disabled).toBe(true);
    await choose("C-36 Digits-Manual.btw");
    expect(screen.getByTestId("mapping-state").textContent).toBe("● NEW CONFIGURATION");
    expect(screen.queryAllByTestId("mapping-row")).toHaveLength(0);
    expect((screen.getByText("Save Configuration").closest("button") as HTMLButtonElement).disabled).toBe(false);
  });
});
