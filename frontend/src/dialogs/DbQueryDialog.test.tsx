import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { DbQueryDialog } from "./DbQueryDialog";
import { installPageBridge, renderPage, settle } from "../testing/page";
import { I18nProvider } from "../i18n/I18nProvider";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
});

const rows = [
  { ID: 7, "Batch Number": "B1", Note: null },
  { "Batch Number": "B2", Note: "<i>x</i>" },
];

function mount(isOpen = true) {
  const alerts: [string, unknown][] = [];
  const props = { isDatabaseOnline: true, HandleClose: () => {}, HandleOpenLoader: () => {}, HandleOpenAlertDialog: (k: string, m: unknown) => alerts.push([k, m]) };
  const view = renderPage(<DbQueryDialog isOpen={isOpen} {...(props as any)} />);
  return { alerts, rerender: (open: boolean) => view.rerender(<I18nProvider><DbQueryDialog isOpen={open} {...(props as any)} /></I18nProvider>) };
}

describe("DbQueryDialog", () => {
  it("searches the trimmed value, shows cells as text and deletes only after a second click with a password", async () => {
    const bridge = installPageBridge({
      get_db_query_tables: [{ key: "operation", label: "Operation data", name: "tb_operation_data", default_column: "*batch-serial*" }],
      get_db_query_columns: ["*batch-serial*", "Batch Number"],
      query_db_rows: { rows, truncated: true, id_column: "ID" },
      delete_db_rows: "Deleted 1 row(s).",
    });
    const { alerts } = mount();
    await settle();
    fireEvent.click(screen.getByText("Search"));
    expect(alerts.pop()).toEqual(["warn", "Enter a search value"]);
    fireEvent.change(screen.getByPlaceholderText("Batch number or serial number"), { target: { value: " B " } });
    fireEvent.click(screen.getByText("Search"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "query_db_rows")!.args).toEqual({ tableKey: "operation", column: "*batch-serial*", value: "B", contains: false });
    expect(screen.getByTestId("db-query-status").textContent).toContain("2 row(s) — Showing first 500 rows");
    expect(screen.getByText("<i>x</i>")).toBeTruthy();
    expect((screen.getByLabelText("Select row 1") as HTMLInputElement).disabled).toBe(true);

    fireEvent.click(screen.getByLabelText("Select all"));
    expect(screen.getByText("1 selected")).toBeTruthy();
    fireEvent.click(screen.getByText("Delete selected"));
    fireEvent.click(screen.getByText("Click again to delete 1 row(s)"));
    expect(alerts.pop()![0]).toBe("warn");
    expect(bridge.count("delete_db_rows")).toBe(0);
    fireEvent.change(screen.getByPlaceholderText(/password/i), { target: { value: " secret " } });
    fireEvent.click(screen.getByText("Click again to delete 1 row(s)"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "delete_db_rows")!.args).toEqual({ tableKey: "operation", ids: ["7"], password: " secret " });
    expect(alerts).toContainEqual(["success", "Deleted 1 row(s)."]);
    expect(bridge.count("query_db_rows")).toBe(2);
  });

  it("clears its rows when it closes", async () => {
    installPageBridge({ get_db_query_columns: ["*batch-serial*"], query_db_rows: { rows, truncated: false, id_column: "ID" } });
    const { rerender } = mount();
    await settle();
    fireEvent.change(screen.getByPlaceholderText("Batch number or serial number"), { target: { value: "B" } });
    fireEvent.click(screen.getByText("Search"));
    await settle();
    expect(screen.getByText("B1")).toBeTruthy();
    rerender(false);
    await settle();
    expect(screen.queryByText("B1")).toBeNull();
  });
});
