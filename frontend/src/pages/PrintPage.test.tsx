import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { PrintPage } from "./PrintPage";
import { installPageBridge, renderPage, settle } from "../testing/page";
import { resetPageStateForTests } from "../widgets/pageState";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
  resetPageStateForTests();
});

const matrices = [{ matrix_name: "B-27", matrix_columns: '{"Part Number",:RUNNING_NUMBER:}', matrix_columns_input: null, matrix_columns_input_type: null }];
const cells = [
  { master_id: "3", column_name: "Part Name", cell_value: "Widget", row_id: "7" },
  { master_id: "3", column_name: "Matrix Name", cell_value: "B-27", row_id: "7" },
];
const row = {
  "Batch Number": "B001",
  "Part Name": "Widget",
  "Part Number": "PN-1",
  "Start Serial no.": "00Z9",
  "End Serial no.": "00ZB",
  "2D Barcode Quantity": "3",
  "Input 2D Barcode (Start)": "PN-1....................00Z9",
  "Input 2D Barcode (End)": "PN-1....................00ZB",
};

function answers(extra: Record<string, unknown> = {}) {
  return {
    get_bartender_config: { "BarTender Executable": "C:\\BT\\bartend.exe", "Folder Label Format": "C:\\Formats\\", "Data Source Path": "C:\\S\\Configuration", "Confirmed On This PC": true },
    check_path_exists: true,
    list_btw_files: ["A-23 Digits-Manual.btw", "B-27 Digits-Manual.btw"],
    get_data_batch_sn: [row],
    read_format_bartender_config: { "Part Number": "A1", ":RUNNING_NUMBER:": ":RUNNING_NUMBER:" },
    run_bartender_csv: "Print command sent via CSV successfully",
    ...extra,
  };
}

function mount(online = true) {
  const alerts: [string, unknown][] = [];
  const pages: unknown[] = [];
  renderPage(
    <PrintPage
      isDatabaseOnline={online}
      dataEntry={matrices}
      dataForMapping={cells}
      HandlePageSelect={(p) => pages.push(p)}
      HandleOpenLoader={() => {}}
      HandleOpenAlertDialog={(kind, message) => alerts.push([kind, message])}
    />,
  );
  return { alerts, pages };
}

async function loadBatch(value = "B001") {
  const field = screen.getAllByRole("textbox")[0];
  fireEvent.change(field, { target: { value } });
  fireEvent.submit(screen.getByTestId("print-form"));
  await settle();
  await settle();
}

describe("PrintPage", () => {
  it("shows not set and never lists formats without a folder", async () => {
    const bridge = installPageBridge(answers({ get_bartender_config: { "BarTender Executable": "", "Folder Label Format": "", "Data Source Path": "", "Confirmed On This PC": false } }));
    mount();
    await settle();
    expect(screen.getByTestId("status-folder").textContent).toContain("Not set yet");
    expect(screen.getByTestId("status-folder").textContent).toContain("Not OK");
    expect(screen.getByTestId("print-not-ready")).toBeTruthy();
    expect(bridge.count("list_btw_files")).toBe(0);
    expect(bridge.count("check_path_exists")).toBe(0);
  });

  it("shows settings from another station as not ready before Print, in the BarTender column's words", async () => {
    installPageBridge(answers({ get_bartender_config: { ...answers().get_bartender_config, "Confirmed On This PC": false } }));
    mount();
    await settle();
    expect(screen.getByTestId("status-executable").textContent).toContain("C:\\BT\\bartend.exe");
    expect(screen.getByTestId("status-executable").textContent).toMatch(/Not OK$/);
    expect(screen.getByTestId("status-folder").textContent).not.toMatch(/Not OK$/);
    expect(screen.getByTestId("print-not-ready").textContent).toBe(
      "These settings were not saved on this PC (they may have come from another station). Check them and press Save before printing.",
    );
  });

  it("loads a batch, chooses its format, checks serials and prints with the layout's data source", async () => {
    const bridge = installPageBridge(answers());
    const { alerts } = mount();
    await settle();
    await loadBatch();
    expect(screen.getByTestId("start-cells").textContent).toContain("00Z9");
    expect(screen.getByTestId("end-cells").textContent).toContain("00ZB");
    const check = screen.getByTestId("serial-check").querySelector("input")!;
    (check as HTMLInputElement).value = "X".repeat(23) + "00ZA";
    fireEvent.keyDown(check, { key: "Enter" });
    expect(screen.getByTestId("serial-ok")).toBeTruthy();

    fireEvent.click(screen.getByText("Initial Check Printer"));
    await settle();
    await settle();
    const sent = bridge.calls.find((c) => c.cmd === "run_bartender_csv")!.args;
    expect(sent).toEqual({
      bartenderPath: "C:\\BT\\bartend.exe",
      formatPath: "C:\\Formats\\B-27 Digits-Manual.btw",
      csvOutputPath: "bartender_format_27_digit.csv",
      values: { A1: "PN-1", ":RUNNING_NUMBER:": "00Z9" },
      quantity: "3",
    });
    expect(alerts).toEqual([]);
    expect(screen.queryByText("Initial Check Printer")).toBeNull();
    expect((screen.getAllByRole("textbox")[0] as HTMLInputElement).value).toBe("");
  });

  it("refuses to print on an edition without label printing, keeping the batch", async () => {
    const bridge = installPageBridge(answers({ get_platform_info: { os: "linux", bartender_supported: false } }));
    const { alerts } = mount();
    await settle();
    await loadBatch();
    fireEvent.click(screen.getByText("Initial Check Printer"));
    await settle();
    expect(alerts).toEqual([["warn", "BarTender label printing is only available on Windows."]]);
    expect(bridge.count("run_bartender_csv")).toBe(0);
    expect(screen.getByText("Initial Check Printer")).toBeTruthy();
  });

  it("clears the batch when its format is missing, and shows a failed print without clearing", async () => {
    installPageBridge(answers({ list_btw_files: ["A-23 Digits-Manual.btw"] }));
    const first = mount();
    await settle();
    await loadBatch();
    expect(first.alerts).toEqual([["warn", "Not found file name : B-27 Digits-Manual.btw."]]);
    expect(screen.queryByText("Initial Check Printer")).toBeNull();
    cleanup();

    installPageBridge(answers({ run_bartender_csv: () => Promise.reject("Not found file : C:\\Formats\\B-27 Digits-Manual.btw") }));
    const second = mount();
    await settle();
    await loadBatch();
    fireEvent.click(screen.getByText("Initial Check Printer"));
    await settle();
    await settle();
    expect(second.alerts).toEqual([["error", "Not found file : C:\\Formats\\B-27 Digits-Manual.btw"]]);
    expect(screen.getByText("Initial Check Printer")).toBeTruthy();
  });

  it("offline reads the recent records and takes the first row of the batch", async () => {
    const bridge = installPageBridge(answers({ read_log_file: [{ ...row, "Batch Number": "B002" }, row, { ...row, "2D Barcode Quantity": "9" }] }));
    mount(false);
    await settle();
    await loadBatch();
    expect(bridge.count("get_data_batch_sn")).toBe(0);
    expect((screen.getByDisplayValue("3") as HTMLInputElement).readOnly).toBe(true);
  });
});
