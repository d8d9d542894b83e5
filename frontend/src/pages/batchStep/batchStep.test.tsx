import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { installPageBridge, renderPage, settle, type PageBridge } from "../../testing/page";
import { OvenPage } from "../OvenPage";
import { MbbPage, NO_2D_SCAN_TEXT } from "../MbbPage";
import { fileOpenText } from "./useBatchStep";
import { en } from "../../i18n/en";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__BRYL__;
});

const layouts = [
  { matrix_name: "A-23", matrix_columns: '{"Part Number",:RUNNING_NUMBER:}', matrix_columns_input: null, matrix_columns_input_type: null },
  { matrix_name: "B-27", matrix_columns: '{"Part Number","Batch Number",:RUNNING_NUMBER:,"Tool no."}', matrix_columns_input: null, matrix_columns_input_type: null },
];

function batchRow(over: Record<string, string | null> = {}) {
  return {
    ID: "42",
    "Part Number": "PN123456789",
    "Batch Number": "B2503070",
    "Tool no.": "T001",
    "Start Serial no.": "00Y9",
    "End Serial no.": "00YB",
    "Input 2D Barcode (Start)": "PN123456789B250307000Y9T001",
    "Oven Time Out Record": "2025-03-07 08:00:00",
    "EXP_TIME_Last 2DSCAN": "2025-03-07 09:00:00",
    ...over,
  };
}

function bridgeWith(answers: Record<string, unknown> = {}): PageBridge {
  return installPageBridge({
    get_data_batch_sn: [batchRow()],
    read_log_file: [batchRow({ ID: null, "Batch Number": " B2503070" }), batchRow({ ID: null })],
    get_dataentry_form_0390: layouts,
    read_tb_barcode_matrix: layouts,
    check_file_operation_is_open: false,
    update_db_from_operation_0400: "success",
    update_file_from_operation_0400: "success",
    update_db_from_operation_0610: "success",
    update_file_from_operation_0610: "success",
    ...answers,
  });
}

type Page = typeof OvenPage;

function show(Page: Page, online: boolean) {
  const alerts = vi.fn();
  const loader = vi.fn();
  renderPage(<Page isDatabaseOnline={online} HandleOpenLoader={loader} HandleOpenAlertDialog={alerts} />);
  return { alerts, loader };
}

const fields: Record<string, string> = { "Batch Number": "batchNumber", "Operate By": "operateBy" };
const input = (label: string) => document.querySelector<HTMLInputElement>(`[data-field="${fields[label]}"] input`)!;
const type = (label: string, value: string) => fireEvent.change(input(label), { target: { value } });

async function load(batch = "B2503070") {
  type("Batch Number", batch);
  fireEvent.click(screen.getByText("Get Data"));
  await settle();
  await settle();
}

async function clickSave() {
  fireEvent.click(screen.getByText("Save"));
  await settle();
  await settle();
  await settle();
}

const commands = (bridge: PageBridge) => bridge.calls.map((c) => c.cmd).filter((c) => c.startsWith("update_"));
const argsOf = (bridge: PageBridge, cmd: string) => bridge.calls.find((c) => c.cmd === cmd)?.args;

describe("OvenPage", () => {
  it("loads a batch online with its serial strips and stamps the loaded row in the database and the file", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 7, 0, 5, 0));
    const bridge = bridgeWith();
    const { alerts, loader } = show(OvenPage, true);
    await load();
    expect(argsOf(bridge, "get_data_batch_sn")).toEqual({ value: "B2503070" });
    const start = screen.getByTestId("start-serial-strip");
    expect([...start.querySelectorAll("[data-column]")].map((c) => c.getAttribute("data-column"))).toEqual([
      "Part Number",
      "Batch Number",
      "Start Serial no.",
      "Tool no.",
    ]);
    expect(start.textContent).toContain("00Y9");
    expect(screen.getByTestId("end-serial-strip").textContent).toContain("00YB");
    expect(screen.getByTestId("batch-rows").querySelectorAll("tbody tr")).toHaveLength(1);

    type("Operate By", "Somchai");
    await clickSave();
    expect(argsOf(bridge, "check_file_operation_is_open")).toEqual({ fileName: "Record_2025_03_07.csv" });
    expect(commands(bridge)).toEqual(["update_db_from_operation_0400", "update_file_from_operation_0400"]);
    expect(argsOf(bridge, "update_db_from_operation_0400")).toEqual({ id: "42", operateBy: "Somchai" });
    expect(argsOf(bridge, "update_file_from_operation_0400")).toEqual({
      fileName: "Record_2025_03_07.csv",
      batchNumber: "B2503070",
      operateBy: "Somchai",
      flag: "db-on",
    });
    expect(alerts).toHaveBeenLastCalledWith("success", "Saving data successfully.");
    expect(screen.getByTestId("no-data")).toBeTruthy();
    expect(input("Batch Number").value).toBe("");
    expect(loader).toHaveBeenLastCalledWith(false);
  });

  it("offline keeps only the exact batch rows of the record files and writes the file alone with db-off", async () => {
    const bridge = bridgeWith();
    show(OvenPage, false);
    await load();
    expect(screen.getByTestId("batch-rows").querySelectorAll("tbody tr")).toHaveLength(1);
    expect(bridge.count("read_tb_barcode_matrix")).toBe(1);
    expect(bridge.count("get_dataentry_form_0390")).toBe(0);
    type("Operate By", "Nok");
    await clickSave();
    expect(commands(bridge)).toEqual(["update_file_from_operation_0400"]);
    expect((argsOf(bridge, "update_file_from_operation_0400") as { flag: string }).flag).toBe("db-off");
  });

  it("refuses to save when the Batch Number was edited after Get Data", async () => {
    const bridge = bridgeWith();
    const { alerts } = show(OvenPage, true);
    await load();
    type("Operate By", "Somchai");
    type("Batch Number", "B9999999");
    await clickSave();
    expect(commands(bridge)).toEqual([]);
    expect(alerts.mock.calls.at(-1)?.[0]).toBe("error");
    expect(String(alerts.mock.calls.at(-1)?.[1])).toContain("Press Get Data");
    expect(screen.getByTestId("batch-rows")).toBeTruthy();
  });

  it("marks empty fields and calls no update", async () => {
    const bridge = bridgeWith();
    const { container } = renderPage(<OvenPage isDatabaseOnline HandleOpenLoader={() => {}} HandleOpenAlertDialog={() => {}} />);
    await load();
    type("Batch Number", "");
    await clickSave();
    expect(commands(bridge)).toEqual([]);
    const marked = (field: string) => container.querySelector(`[data-field="${field}"]`)!.getAttribute("data-error");
    expect(marked("batchNumber")).toBe("true");
    expect(marked("operateBy")).toBe("true");
    expect(input("Operate By").className).toContain("border-red-500");
  });

  it("stops before any update while the day file is held open, or when the check fails", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 7, 10, 0, 0));
    let open: unknown = true;
    const bridge = bridgeWith({
      check_file_operation_is_open: () => {
        if (typeof open === "string") throw open;
        return open;
      },
    });
    const { alerts } = show(OvenPage, true);
    await load();
    type("Operate By", "Somchai");
    await clickSave();
    expect(alerts).toHaveBeenLastCalledWith("error", fileOpenText("Record_2025_03_07.csv"));
    expect(fileOpenText("Record_2025_03_07.csv")).toBe(
      "The record file 'BRYL_Records/Record_2025_03_07.csv' is currently open, please close it before scanning.",
    );
    open = "Invalid date in filename";
    await clickSave();
    expect(alerts).toHaveBeenLastCalledWith("error", "Invalid date in filename");
    expect(commands(bridge)).toEqual([]);
  });

  it("a failing database update leaves the file alone; RECORD_NOT_ON_THIS_PC shows the help text", async () => {
    let dbAnswer: () => unknown = () => {
      throw "Database error: conversion failed";
    };
    const bridge = bridgeWith({
      update_db_from_operation_0400: () => dbAnswer(),
      update_file_from_operation_0400: () => {
        throw "RECORD_NOT_ON_THIS_PC";
      },
    });
    const { alerts } = show(OvenPage, true);
    await load();
    type("Operate By", "Somchai");
    await clickSave();
    expect(commands(bridge)).toEqual(["update_db_from_operation_0400"]);
    expect(alerts).toHaveBeenLastCalledWith("error", "Database error: conversion failed");
    dbAnswer = () => "success";
    await clickSave();
    expect(alerts).toHaveBeenLastCalledWith("error", en.alerts.recordNotOnThisPc);
    expect(screen.getByTestId("batch-rows")).toBeTruthy();
    expect(input("Operate By").value).toBe("Somchai");
  });

  it.each<[string, Record<string, unknown>, string]>([
    [
      "a row without the start code",
      { get_data_batch_sn: [{ ID: "1", "Batch Number": "B2503070" }] },
      'The batch record has no "Input 2D Barcode (Start)" (Get Data: 2D layout of the batch)',
    ],
    [
      "no layout for the digit",
      { get_dataentry_form_0390: [layouts[0]] },
      "No 2D layout for 27 digits (Get Data: 2D layout of the batch)",
    ],
    ["a failing look-up", { get_data_batch_sn: () => { throw "Database not connected"; } }, "Database not connected (Location unknown)"],
  ])("shows where Get Data failed: %s", async (_case, answers, text) => {
    bridgeWith(answers);
    const { alerts, loader } = show(OvenPage, true);
    await load();
    expect(alerts).toHaveBeenLastCalledWith("error", text);
    expect(loader).toHaveBeenLastCalledWith(false);
  });

  it("shows no rows for an unknown batch", async () => {
    bridgeWith({ get_data_batch_sn: [] });
    const { alerts } = show(OvenPage, true);
    await load("ไม่มี \"x\"");
    expect(screen.getByTestId("no-data").textContent).toContain("No data found");
    expect(alerts).not.toHaveBeenCalled();
  });

  it("renders scanned, typed and database texts as text", async () => {
    const html = '<img src=x onerror="window.hacked=1">';
    bridgeWith({ get_data_batch_sn: [batchRow({ "Tool no.": html, "Part Number": "<b>PN</b>" })] });
    const { container } = renderPage(<OvenPage isDatabaseOnline HandleOpenLoader={() => {}} HandleOpenAlertDialog={() => {}} />);
    await load();
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("b")).toBeNull();
    expect(screen.getByTestId("batch-rows").textContent).toContain(html);
  });

  it("takes no more than 10 characters of Operate By", () => {
    bridgeWith();
    show(OvenPage, true);
    expect(input("Operate By").maxLength).toBe(10);
  });
});

describe("MbbPage", () => {
  it.each<[string | null]>([[null], [""], ["   "], ["1900-01-01 00:00:00"]])(
    "refuses a batch whose 2D scan time is %o",
    async (scanTime) => {
      bridgeWith({ get_data_batch_sn: [batchRow({ "EXP_TIME_Last 2DSCAN": scanTime })] });
      const { alerts } = show(MbbPage, true);
      await load();
      expect(alerts).toHaveBeenLastCalledWith("error", NO_2D_SCAN_TEXT);
      expect(screen.queryByText("Save")).toBeNull();
    },
  );

  it.each<[string, Date, string]>([
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 10, 30, 59), "150"],
    ["2025-03-07 08:00:00", new Date(2025, 2, 7, 10, 31, 0), "151"],
    ["", new Date(2025, 2, 7, 10, 31, 0), ""],
    ["not a time", new Date(2025, 2, 7, 10, 31, 0), ""],
  ])("packs with the exposure minutes from oven time %o", async (oven, now, minutes) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    const bridge = bridgeWith({ get_data_batch_sn: [batchRow({ "Oven Time Out Record": oven })] });
    const { alerts } = show(MbbPage, true);
    await load();
    type("Operate By", "Malee");
    await clickSave();
    expect(argsOf(bridge, "update_db_from_operation_0610")).toEqual({ id: "42", operateBy: "Malee", diffTime: minutes });
    expect(argsOf(bridge, "update_file_from_operation_0610")).toEqual({
      fileName: "Record_2025_03_07.csv",
      batchNumber: "B2503070",
      operateBy: "Malee",
      diffTime: minutes,
      flag: "db-on",
    });
    expect(alerts).toHaveBeenLastCalledWith("success", "Saving data successfully.");
  });

  it("after a refused Get Data the earlier batch cannot be saved under the new number", async () => {
    let scan: string | null = "2025-03-07 09:00:00";
    const bridge = bridgeWith({ get_data_batch_sn: () => [batchRow({ "EXP_TIME_Last 2DSCAN": scan })] });
    const { alerts } = show(MbbPage, true);
    await load();
    scan = null;
    await load("B2503071");
    expect(alerts).toHaveBeenLastCalledWith("error", NO_2D_SCAN_TEXT);
    type("Operate By", "Malee");
    await clickSave();
    expect(commands(bridge)).toEqual([]);
    await waitFor(() => expect(String(alerts.mock.calls.at(-1)?.[1])).toContain("Press Get Data"));
  });
});
