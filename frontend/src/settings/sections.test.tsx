import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { ScanWarningSettings } from "./ScanWarningSettings";
import { DbSettings } from "./DbSettings";
import { RecordsLocationSettings } from "./RecordsLocationSettings";
import { normalizePlcAlert } from "./warnSound";
import { SCANNED_WARN_CRITERIA_CHANGED, SCANNED_WARN_SOUND_CHANGED } from "../shell/events";
import { installPageBridge, renderPage, settle, type PageBridge } from "../testing/page";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
  localStorage.clear();
});

function mount(Section: typeof DbSettings) {
  const alerts: [string, unknown][] = [];
  const loader: boolean[] = [];
  const view = renderPage(
    <Section isOpen HandleOpenLoader={(on) => loader.push(on)} HandleOpenAlertDialog={(kind, message) => alerts.push([kind, message])} />,
  );
  return { alerts, loader, view };
}

const emitted = (bridge: PageBridge) =>
  bridge.calls.filter((c) => c.cmd === "plugin:event|emit").map((c) => (c.args as { event: string }).event);

const criteria = { order: ["angle_failed", "invalid_character", "duplicate_qr_code", "digits_exceed", "exposure_time_failed", "barcode_validation"], plc_alert: { angle_failed: true }, plc_alert_trigger_mismatch: false };

describe("ScanWarningSettings", () => {
  it("loads the order, the PLC label in upper case and the sound", async () => {
    installPageBridge({
      get_scanned_warn_criteria: criteria,
      get_scanned_warn_sound: { preset: "custom", custom_path: "/s.wav" },
      get_plc_config: { alert_io: " y2 " },
    });
    const { loader } = mount(ScanWarningSettings);
    await settle();
    expect(screen.getAllByText("Also force PLC Y2 (stop motor / line buzzer)")).toHaveLength(7);
    expect((screen.getByRole("button", { name: "Move Angle Failed up" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Move Barcode Validation down" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByDisplayValue("/s.wav") as HTMLInputElement).readOnly).toBe(true);
    expect(loader).toEqual([true, false]);
  });

  it("stops at a refused sound: criteria stay saved, an error shows and no event is emitted", async () => {
    const bridge = installPageBridge({
      get_scanned_warn_criteria: criteria,
      get_scanned_warn_sound: { preset: "custom", custom_path: "" },
      get_plc_config: () => Promise.reject("no plc"),
      save_scanned_warn_sound: () => Promise.reject("Custom sound file path is required when preset is custom"),
    });
    const { alerts } = mount(ScanWarningSettings);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Move Invalid Character up" }));
    fireEvent.click(screen.getByText("Save"));
    await settle();
    const saved = bridge.calls.find((c) => c.cmd === "save_scanned_warn_criteria")!.args as { config: typeof criteria };
    expect(saved.config.order.slice(0, 2)).toEqual(["invalid_character", "angle_failed"]);
    expect(saved.config.plc_alert_trigger_mismatch).toBe(false);
    expect(alerts).toEqual([["error", "Custom sound file path is required when preset is custom"]]);
    expect(emitted(bridge)).toEqual([]);
  });

  it("emits both events after a full save", async () => {
    const bridge = installPageBridge({ get_scanned_warn_criteria: criteria, get_scanned_warn_sound: { preset: "chime", custom_path: "" } });
    const { alerts } = mount(ScanWarningSettings);
    await settle();
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(emitted(bridge)).toEqual([SCANNED_WARN_CRITERIA_CHANGED, SCANNED_WARN_SOUND_CHANGED]);
    expect(alerts).toEqual([["success", "Scan warning settings saved successfully."]]);
  });

  it("normalizes PLC switches to booleans", () => {
    expect(normalizePlcAlert({ angle_failed: true, digits_exceed: "true" })).toEqual({
      invalid_character: false, duplicate_qr_code: false, angle_failed: true, digits_exceed: false, exposure_time_failed: false, barcode_validation: false,
    });
  });
});

describe("DbSettings", () => {
  it.each([
    ["Connected successfully", ["success", "Connected successfully"], true],
    ["Something else", ["error", "ERROR: Something else"], false],
  ])("answer %j", async (answer, alert, stored) => {
    const bridge = installPageBridge({
      get_db_config: { server: "127.0.0.1", port: 1433, user: "sa", pass: "pw", database: "BRYL" },
      connect_db_handler: answer,
    });
    const { alerts } = mount(DbSettings);
    await settle();
    fireEvent.click(screen.getByText("Save & Connect"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "connect_db_handler")!.args).toEqual({
      connectionDetail: { server: "127.0.0.1", port: 1433, user: "sa", pass: "pw", database: "BRYL" },
    });
    expect(alerts).toEqual([alert]);
    const note = localStorage.getItem("db_public_config");
    expect(note === null ? null : JSON.parse(note)).toEqual(stored ? { server: "127.0.0.1", port: 1433, user: "sa", database: "BRYL" } : null);
  });
});

describe("RecordsLocationSettings", () => {
  const info = (mode: string, shared_path: string) => ({
    shared_path, mode, pc_name: "PC1", local_path: "/l", exe_dir: "/e", using_shared: false, configured: shared_path !== "", running_from_share: false, status: "Local records.",
  });

  it.each([
    ["auto", " //srv/BRYL ", { copied: 0, source: "" }, "Share path saved. Configuration files were already on this PC."],
    ["auto", "  ", { copied: 0, source: "" }, "Records location saved for this PC."],
    ["weird", "/x", { copied: 3, source: "/x/Configuration" }, "Share path saved. Copied 3 setting file(s) from /x/Configuration."],
  ])("mode %j path %j saves and says the right thing", async (mode, path, answer, text) => {
    const bridge = installPageBridge({ get_records_path_config: info(mode, path), save_records_path_config: { ...answer, message: "m" } });
    const { alerts } = mount(RecordsLocationSettings);
    await settle();
    expect((screen.getByDisplayValue("auto") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByText("Save for this PC"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "save_records_path_config")!.args).toEqual({ config: { shared_path: path, mode: "auto" } });
    expect(bridge.count("get_records_path_config")).toBe(2);
    expect(alerts).toEqual([["success", text]]);
  });

  it("beside the program disables the folder and hides test and import; a cancelled pick does nothing", async () => {
    const bridge = installPageBridge({ get_records_path_config: info("beside_program", "/keep"), "plugin:dialog|open": null });
    const { alerts, loader } = mount(RecordsLocationSettings);
    await settle();
    expect((screen.getByDisplayValue("/keep") as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryByText("Test Connection")).toBeNull();
    fireEvent.click(screen.getByDisplayValue("shared_folder"));
    fireEvent.click(screen.getByText("Import CSV from USB"));
    await settle();
    expect(bridge.count("import_operation_record_file")).toBe(0);
    expect(alerts).toEqual([]);
    expect(loader).toEqual([true, false]);
  });

  it("fills the shared folder from a mapped Linux share without saving", async () => {
    const bridge = installPageBridge({
      get_records_path_config: info("auto", ""),
      get_linux_share_status: { supported: true, pkexec_available: true, cifs_installed: true, default_mount_point: "/mnt/bryl-share", mount_point: "", unc: "", mounted: false },
      map_linux_share: { unc: "//srv/BRYL", mount_point: "/mnt/bryl-share", app_path: "/mnt/bryl-share", app_path_exists: true, message: "Mapped." },
    });
    const { alerts } = mount(RecordsLocationSettings);
    await settle();
    fireEvent.click(screen.getByText("Map share (admin password)"));
    expect(alerts.pop()![0]).toBe("warn");
    fireEvent.change(screen.getByPlaceholderText("smb://192.168.1.10/BRYL"), { target: { value: " smb://u@srv/BRYL " } });
    fireEvent.click(screen.getByText("Map share (admin password)"));
    await waitFor(() => expect(alerts.length).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === "map_linux_share")!.args).toEqual({
      request: { url: "smb://u@srv/BRYL", username: "", password: "", domain: "", mount_point: "/mnt/bryl-share" },
    });
    expect(screen.getByLabelText("Shared folder")).toHaveProperty("value", "/mnt/bryl-share");
    expect((screen.getByDisplayValue("shared_folder") as HTMLInputElement).checked).toBe(true);
    expect(bridge.count("save_records_path_config")).toBe(0);
  });
});
