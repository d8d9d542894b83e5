import { Profiler, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { installPageBridge, renderPage, settle, type Answer } from "../../testing/page";
import { todayText } from "../../steps/dates";
import { I18nProvider } from "../../i18n/I18nProvider";
import { en } from "../../i18n/en";
import { PreparePage, type PreparePageProps } from "./PreparePage";
import { masterCells, matrices } from "./prepareFixtures";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
});

function setup(online: boolean, answers: Record<string, unknown | Answer> = {}) {
  const bridge = installPageBridge({
    get_data_for_mapping_operation_0390: masterCells,
    get_dataentry_form_0390: matrices,
    read_tb_mater_data: masterCells,
    read_tb_barcode_matrix: matrices,
    resolve_last_sn_0390: { found: true, last_sn: "0000", source: "database" },
    insert_db_from_operation_0390: "success",
    insert_file_from_operation_0390: "success",
    ...answers,
  });
  const alert = vi.fn();
  const props: PreparePageProps = {
    isDatabaseOnline: online,
    isShareOnline: false,
    shareStatus: null,
    selectedPage: "0390 : Prepare 2D",
    HandlePageSelect: () => {},
    HandleOpenLoader: () => {},
    HandleOpenAlertDialog: alert,
  };
  const view = renderPage(<PreparePage {...props} />);
  const goOnline = () =>
    view.rerender(
      <I18nProvider>
        <PreparePage {...props} isDatabaseOnline />
      </I18nProvider>,
    );
  const input = (field: string) => view.container.querySelector(`[data-field="${field}"] input`) as HTMLInputElement;
  const type = (field: string, value: string) => fireEvent.change(input(field), { target: { value } });
  const choose = (option: string) => fireEvent.click(screen.getAllByRole("menuitem", { hidden: true }).find((b) => b.textContent === option)!);
  const operator = (name: string) => {
    const field = screen.getByText("Operate By").parentElement!.parentElement!.querySelector("input")!;
    fireEvent.change(field, { target: { value: name } });
  };
  return { bridge, alert, view, input, type, choose, operator, goOnline };
}

const loaded = (container: HTMLElement) => waitFor(() => expect(container.querySelector('[data-loaded="true"]')).toBeTruthy());

describe("PreparePage", () => {
  it("online: the part's last serial gives the start, the quantity the end, a later part moves both", async () => {
    let last = "0000";
    const { view, input, type, choose, bridge } = setup(true, {
      resolve_last_sn_0390: () => ({ found: true, last_sn: last, source: "database" }),
    });
    await loaded(view.container);
    expect(bridge.count("read_tb_mater_data")).toBe(0);
    choose("COVER 27");
    await waitFor(() => expect(input("Start Serial no.").value).toBe("0001"));
    expect(bridge.calls.find((c) => c.cmd === "resolve_last_sn_0390")!.args).toEqual({ partNumber: "PN-27" });
    type("2D Barcode Quantity", "10");
    expect(input("End Serial no.").value).toBe("000A");
    last = "00ZZ";
    choose("COVER 27");
    await waitFor(() => expect(input("Start Serial no.").value).toBe("0100"));
    expect(input("End Serial no.").value).toBe("0109");
    choose("Alloy cover");
    expect(input("Cover Material Code").value).toBe("AC");
  });

  it("offline without a serial anywhere: the serial dialog filters, refuses and takes a serial", async () => {
    const { view, input, choose } = setup(false, { resolve_last_sn_0390: { found: false, last_sn: "", source: "none" } });
    await loaded(view.container);
    choose("COVER 27");
    const dialog = await screen.findByTestId("serial-dialog");
    expect([...dialog.querySelectorAll('[data-testid="serial-chip"]')].map((c) => c.textContent)).toEqual(["Database offline", "Share not set"]);
    const serial = screen.getByTestId("serial-input") as HTMLInputElement;
    fireEvent.change(serial, { target: { value: "a2i" } });
    expect(serial.value).toBe("A2");
    fireEvent.click(screen.getByText("Use this serial"));
    expect(screen.getByTestId("serial-error").textContent).toBe("Enter 4 Base34 characters (0-9, A-Z except I and O).");
    fireEvent.change(serial, { target: { value: "a2r4o" } });
    expect(screen.getByTestId("serial-error").textContent).toBe("");
    fireEvent.click(screen.getByText("Use this serial"));
    await waitFor(() => expect(screen.queryByTestId("serial-dialog")).toBeNull());
    expect(input("Start Serial no.").value).toBe("A2R5");
  });

  it("Re-connect shows the failure, then asks again; a later Re-connect that finds the serial closes the dialog", async () => {
    let found = false;
    const { view, input, choose, bridge } = setup(false, {
      resolve_last_sn_0390: () => (found ? { found: true, last_sn: "0042", source: "database" } : { found: false, last_sn: "", source: "none" }),
      reconnect_db: () => {
        if (!found) throw "1. [Network Error] refused";
        return "success";
      },
    });
    await loaded(view.container);
    choose("COVER 27");
    await screen.findByTestId("serial-dialog");
    fireEvent.click(screen.getByText("Re-connect"));
    await waitFor(() => expect(screen.getByTestId("serial-status").textContent).toContain("Still cannot find the last serial"));
    expect(bridge.count("reconnect_db")).toBe(1);
    found = true;
    fireEvent.click(screen.getByText("Re-connect"));
    await waitFor(() => expect(screen.queryByTestId("serial-dialog")).toBeNull());
    expect(input("Start Serial no.").value).toBe("0043");
  });

  it("a look-up that fails opens the serial dialog with its failure, and the part stays chosen", async () => {
    const { view, input, choose, alert } = setup(true, {
      resolve_last_sn_0390: () => {
        throw "Database error: the link timed out";
      },
    });
    await loaded(view.container);
    choose("COVER 27");
    await screen.findByTestId("serial-dialog");
    expect(screen.getByTestId("serial-status").textContent).toBe("Database error: the link timed out");
    expect(screen.getByText("Part Number").parentElement!.parentElement!.querySelector("input")!.value).toBe("PN-27");
    expect(input("Start Serial no.").value).toBe("");
    expect(alert).not.toHaveBeenCalledWith("error", expect.anything());
  });

  it("a part without a usable Matrix Name: an error, no grid, and Save blocked", async () => {
    const { view, alert, choose, operator, bridge } = setup(true);
    await loaded(view.container);
    for (const part of ["NO MATRIX", "NO DASH", "UNKNOWN DIGIT"]) {
      choose(part);
      await settle();
      expect(alert).toHaveBeenLastCalledWith("error", expect.stringContaining(`The part "${part}" has no 2D layout`));
      expect(view.container.querySelector("[data-field]")).toBeNull();
    }
    expect(bridge.count("resolve_last_sn_0390")).toBe(0);
    operator("op");
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(alert).toHaveBeenLastCalledWith("error", expect.stringContaining("has no 2D layout"));
    expect(bridge.count("insert_db_from_operation_0390") + bridge.count("insert_file_from_operation_0390")).toBe(0);
  });

  it("Save checks required fields and the quantity, then saves online with composed codes", async () => {
    const { view, alert, input, type, choose, operator, bridge } = setup(true);
    await loaded(view.container);
    choose("COVER 27");
    await waitFor(() => expect(input("Start Serial no.").value).toBe("0001"));
    expect(view.container.querySelector('[data-field="Mystery"]')).toBeNull();
    operator("operator-11"); // 11 characters: the field keeps 10
    expect(screen.getByText("Operate By").parentElement!.parentElement!.querySelector("input")!.maxLength).toBe(10);
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(bridge.count("insert_db_from_operation_0390")).toBe(0);
    expect(view.container.querySelector('[data-field="Batch Number"] input')!.className).toContain("border-red-500");

    type("Batch Number", "B-100");
    choose("Steel cover");
    fireEvent.click(view.container.querySelector('[data-date-field="Stamping Date"]')!);
    fireEvent.click(screen.getByText("Today"));
    type("2D Barcode Quantity", "2.5");
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(alert).toHaveBeenLastCalledWith("error", "2D Barcode Quantity must be a positive whole number.");
    expect(bridge.count("insert_db_from_operation_0390")).toBe(0);

    type("2D Barcode Quantity", "3");
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("success", "Saving data successfully."));
    const payload = (bridge.calls.find((c) => c.cmd === "insert_db_from_operation_0390")!.args as { payload: Record<string, string> }).payload;
    expect(payload).toMatchObject({
      "Batch Number": "B-100",
      "Stamping Date": todayText(),
      "Start Serial no.": "0001",
      "End Serial no.": "0003",
      "Last Serial no.": "0000",
      "Input 2D Barcode (Start)": "PN-27SC0001",
      "Input 2D Barcode (End)": "PN-27SC0003",
    });
    expect(bridge.calls.map((c) => c.cmd).filter((c) => c.startsWith("insert_"))).toEqual([
      "insert_db_from_operation_0390",
      "insert_file_from_operation_0390",
    ]);
    expect(input("Batch Number").value).toBe("");
  });

  it("the emptied form reaches the page in the same commit as the success alert and the overlay's end", async () => {
    installPageBridge({
      get_data_for_mapping_operation_0390: masterCells,
      get_dataentry_form_0390: matrices,
      resolve_last_sn_0390: { found: true, last_sn: "0000", source: "database" },
      insert_db_from_operation_0390: "success",
      insert_file_from_operation_0390: "success",
    });
    const commits: { batch: string | undefined; alert: string; busy: boolean }[] = [];
    const batchInput = () => document.querySelector<HTMLInputElement>('[data-field="Batch Number"] input');
    function Root() {
      const [alert, setAlert] = useState("");
      const [busy, setBusy] = useState(false);
      return (
        <Profiler id="root" onRender={() => commits.push({ batch: batchInput()?.value, alert, busy })}>
          <PreparePage
            isDatabaseOnline
            isShareOnline={false}
            shareStatus={null}
            selectedPage="0390 : Prepare 2D"
            HandlePageSelect={() => {}}
            HandleOpenLoader={setBusy}
            HandleOpenAlertDialog={(_kind, message) => setAlert(String(message))}
          />
        </Profiler>
      );
    }
    const view = renderPage(<Root />);
    await loaded(view.container);
    const type = (field: string, value: string) => fireEvent.change(document.querySelector(`[data-field="${field}"] input`)!, { target: { value } });
    fireEvent.click(screen.getAllByRole("menuitem", { hidden: true }).find((b) => b.textContent === "COVER 27")!);
    await waitFor(() => expect(view.container.querySelector<HTMLInputElement>('[data-field="Start Serial no."] input')!.value).toBe("0001"));
    fireEvent.change(screen.getByText("Operate By").parentElement!.parentElement!.querySelector("input")!, { target: { value: "op" } });
    type("Batch Number", "B-102");
    fireEvent.click(screen.getAllByRole("menuitem", { hidden: true }).find((b) => b.textContent === "Steel cover")!);
    fireEvent.click(view.container.querySelector('[data-date-field="Stamping Date"]')!);
    fireEvent.click(screen.getByText("Today"));
    type("2D Barcode Quantity", "1");
    const before = commits.length;
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(batchInput()!.value).toBe(""));
    await settle();
    const emptied = commits.slice(before).filter((c) => c.batch === "");
    expect(emptied[0]).toEqual({ batch: "", alert: "Saving data successfully.", busy: false });
  });

  it("a database refusal is saved db-off and the operator is told it waits for the resynchronisation", async () => {
    const { view, alert, input, type, choose, operator, bridge } = setup(true, {
      insert_db_from_operation_0390: () => {
        throw "Database error: The INSERT permission was denied";
      },
    });
    await loaded(view.container);
    choose("COVER 27");
    await waitFor(() => expect(input("Start Serial no.").value).toBe("0001"));
    operator("op");
    type("Batch Number", "B-101");
    choose("Steel cover");
    fireEvent.click(view.container.querySelector('[data-date-field="Stamping Date"]')!);
    fireEvent.click(screen.getByText("Today"));
    type("2D Barcode Quantity", "1");
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("warn", expect.stringContaining("resynchronisation")));
    expect((bridge.calls.find((c) => c.cmd === "insert_file_from_operation_0390")!.args as { flag: string }).flag).toBe("db-off");
  });

  const storedRow = {
    "Part Name": "COVER 27",
    "Part Number": "PN-27",
    "Batch Number": "B-9",
    "Cover Material Name": "Steel cover",
    "Cover Material Code": "SC",
    "Stamping Date": "2026-12-01 00:00:00",
    "Stamping Date Code": "Z374",
    "2D Barcode Quantity": "3",
    "Start Serial no.": "0001",
    "End Serial no.": "0003",
    "Prepare 2D By": "op",
    "Prepare 2D Date": "2026-12-01 08:00:00",
  };
  const openRevise = async (batch: string) => {
    fireEvent.click(screen.getByText("Revise Data"));
    const dialog = await screen.findByTestId("revise-dialog");
    fireEvent.change(dialog.querySelector('[data-testid="revise-batch"] input')!, { target: { value: batch } });
    fireEvent.click(screen.getByText("Load"));
    return dialog;
  };
  const reviseInput = (dialog: HTMLElement, field: string) => dialog.querySelector(`[data-field="${field}"] input`) as HTMLInputElement;

  it("revise online: loads from the database, keeps number and quantity, writes the database and then the record file db-on", async () => {
    const { view, alert, bridge } = setup(true, {
      get_data_batch_sn: [{ ...storedRow, ID: "42" }],
      update_db_record_from_operation_0390: "success",
      update_record_file_by_batch_0390: "success",
    });
    await loaded(view.container);
    const dialog = await openRevise("  B-9 ");
    await waitFor(() => expect(reviseInput(dialog, "Batch Number")).toBeTruthy());
    expect(bridge.calls.find((c) => c.cmd === "get_data_batch_sn")!.args).toEqual({ value: "B-9" });
    expect(reviseInput(dialog, "Batch Number").readOnly).toBe(true);
    expect(reviseInput(dialog, "2D Barcode Quantity").readOnly).toBe(true);
    expect(dialog.querySelector('[data-date-field="Stamping Date"]')!.textContent).toBe("01 December 2026");
    fireEvent.click(screen.getByText("Update"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("success", "Updated data successfully."));
    const updates = bridge.calls.filter((c) => c.cmd.startsWith("update_"));
    expect(updates.map((c) => c.cmd)).toEqual(["update_db_record_from_operation_0390", "update_record_file_by_batch_0390"]);
    expect(updates[0].args).toMatchObject({ id: "42", payload: { "Operate by": "op", "Stamping Date": "2026-12-01", "Input 2D Barcode (Start)": "PN-27SC0001" } });
    expect(updates[1].args).toMatchObject({ batchNumber: "B-9", flag: "db-on" });
    await waitFor(() => expect(screen.queryByTestId("revise-dialog")).toBeNull());
  });

  it("revise offline: the record file alone, db-off; its help text when no file holds the batch; no id once online", async () => {
    let answer: unknown = "success";
    const { view, alert, bridge, goOnline } = setup(false, {
      get_batch_record_from_file_0390: [{ ...storedRow, Created_At: "2026-12-01 08:00:01", Flag: "db-on", _source_file: "Record_2026_12_01.csv" }],
      update_record_file_by_batch_0390: () => {
        if (answer !== "success") throw answer;
        return answer;
      },
    });
    await loaded(view.container);
    await openRevise("B-9");
    await screen.findByText("Update");
    answer = "RECORD_NOT_ON_THIS_PC";
    fireEvent.click(screen.getByText("Update"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("error", en.alerts.recordNotOnThisPc));
    answer = "success";
    fireEvent.click(screen.getByText("Update"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("success", "Updated data successfully."));
    expect(bridge.calls.filter((c) => c.cmd === "update_record_file_by_batch_0390").map((c) => (c.args as { flag: string }).flag)).toEqual([
      "db-off",
      "db-off",
    ]);

    await openRevise("B-9");
    await screen.findByText("Update");
    goOnline();
    fireEvent.click(screen.getByText("Update"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("error", "Cannot update: record ID not found."));
    expect(bridge.count("update_db_record_from_operation_0390")).toBe(0);
  });

  it("revise load warnings: no batch typed, batch not found, record without Part Name", async () => {
    let rows: unknown[] = [];
    const { view, alert } = setup(true, { get_data_batch_sn: () => rows });
    await loaded(view.container);
    await openRevise("   ");
    expect(alert).toHaveBeenLastCalledWith("warn", "Please enter Batch Number.");
    fireEvent.change(screen.getByTestId("revise-batch").querySelector("input")!, { target: { value: "B-404" } });
    fireEvent.click(screen.getByText("Load"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("warn", 'Batch Number "B-404" not found.'));
    rows = [{ "Batch Number": "B-404", ID: "1" }];
    fireEvent.click(screen.getByText("Load"));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith("warn", "Loaded record has no Part Name."));
  });
});
