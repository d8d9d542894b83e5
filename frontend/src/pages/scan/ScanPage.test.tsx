import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { I18nProvider } from "../../i18n/I18nProvider";
import { installPageBridge, renderPage, settle } from "../../testing/page";
import { testRules } from "../../testing/scanRules";
import { PLC_TRIGGER, QR_SCANNED } from "../../shell/events";
import { resetPageStateForTests, unsavedChanges } from "../../widgets/pageState";
import { ScanPage } from "./ScanPage";

afterEach(() => {
  cleanup();
  resetPageStateForTests();
  delete window.__BRYL__;
});

const record = {
  ID: "17",
  "Batch Number": "B-001",
  "Oven Time Out Record": "2026-12-16 08:00:00",
  "EXP_TIME_Last 2DSCAN": "",
  "Part Number": "PN123",
};

function bridge(extra: Record<string, unknown> = {}) {
  return installPageBridge({
    get_data_batch_sn: [record],
    get_dataentry_form_0390: [],
    read_json_limit_file: { Angle: { Min: "0", Max: "10" } },
    check_file_operation_is_open: false,
    check_file_barcode_is_open: false,
    is_keyence_configured: true,
    is_plc_configured: false,
    ...extra,
  });
}

const props = { isDatabaseOnline: true, HandleOpenLoader: () => {}, HandleOpenAlertDialog: () => {}, rules: testRules() };

async function loadBatch() {
  const input = screen.getAllByRole("textbox")[0];
  fireEvent.change(input, { target: { value: " B-001 " } });
  fireEvent.click(screen.getByText("Get Data"));
  await waitFor(() => expect(screen.queryByTestId("scan-no-data")).toBeNull());
  return input as HTMLInputElement;
}

const rows = () => screen.queryAllByTestId("scan-row").map((row) => [...row.children].map((cell) => cell.textContent));

describe("ScanPage", () => {
  it("shows scanned text as text, saves each row once whatever the database status does, and locks the batch", async () => {
    const b = bridge();
    const { rerender } = renderPage(<ScanPage {...props} />);
    expect(screen.getByText("No data found")).toBeTruthy();
    await settle();
    expect(b.count("restart_keyence_scanner_listener")).toBe(1);
    const batchField = await loadBatch();
    expect(batchField.readOnly).toBe(true);

    const html = '<img src=x onerror="window.hacked=1"><b>X</b>';
    b.emitEvent(QR_SCANNED, `${html}\r\n`);
    await settle();
    expect(rows()[0].slice(0, 3)).toEqual(["1", html, "B-001"]);
    expect(document.querySelector("[data-testid=scan-row] img, [data-testid=scan-row] b")).toBeNull();
    expect(unsavedChanges()).toBe(true);
    expect(b.count("insert_barcode_reading_0500")).toBe(1);

    for (const online of [false, true]) {
      rerender(
        <I18nProvider>
          <ScanPage {...props} isDatabaseOnline={online} />
        </I18nProvider>,
      );
    }
    await settle();
    expect(b.count("insert_barcode_reading_0500")).toBe(1);
    expect((screen.getByText("Auto Load").closest("button") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("count-total").textContent).toBe("Total : 1");

    b.emitEvent(QR_SCANNED, "HEARTBEAT\r\n");
    await settle();
    expect(rows().length).toBe(1);
  });

  it("asks before Get Data drops the table's rows", async () => {
    bridge();
    renderPage(<ScanPage {...props} />);
    await loadBatch();
    const scan = screen.getByTestId("scan-input");
    fireEvent.change(scan, { target: { value: "CODE-1" } });
    fireEvent.keyDown(scan, { key: "Enter" });
    await settle();
    expect(rows().length).toBe(1);
    fireEvent.click(screen.getByText("Get Data"));
    await settle();
    expect(screen.getByText("Unsaved scans")).toBeTruthy();
    fireEvent.click(screen.getByText("No"));
    await settle();
    expect(rows().length).toBe(1);
  });

  it("follows the PLC trigger pulses in its chip and asks when they outnumber the scans", async () => {
    const b = bridge({ is_plc_configured: true, get_plc_config: { is_configured: true, use_trigger_check: true, trigger_input: "X7" } });
    renderPage(<ScanPage {...props} />);
    await settle();
    await loadBatch();
    await waitFor(() => expect(screen.getByTestId("trigger-chip").textContent).toBe("PLC X7Triggers 0 / Scans 0"));
    expect(b.count("start_plc_trigger_monitor")).toBe(1);
    b.emitEvent(PLC_TRIGGER, null);
    b.emitEvent(QR_SCANNED, "CODE-1");
    await settle();
    expect(screen.getByTestId("trigger-chip").getAttribute("data-agree")).toBe("true");
    b.emitEvent(PLC_TRIGGER, null);
    await settle();
    expect(screen.getByTestId("trigger-chip").getAttribute("data-agree")).toBe("false");
    await act(() => new Promise((r) => setTimeout(r, 600)));
    expect(screen.getByText("PLC trigger check")).toBeTruthy();
    expect(screen.getByText(/Triggers = 2, Scans = 1\./)).toBeTruthy();
    fireEvent.click(screen.getByText("PLC double-read (set Triggers = Scans)"));
    await settle();
    expect(screen.getByTestId("trigger-chip").textContent).toBe("PLC X7Triggers 1 / Scans 1");
  });

  it("ends its listeners and links when it closes", async () => {
    const b = bridge();
    const { unmount } = renderPage(<ScanPage {...props} />);
    await settle();
    unmount();
    await settle();
    expect(b.count("stop_keyence_scanner_listener")).toBe(1);
    expect(b.count("stop_plc_connection")).toBe(1);
    expect(b.count("plugin:event|unlisten")).toBe(b.count("plugin:event|listen"));
  });
});
