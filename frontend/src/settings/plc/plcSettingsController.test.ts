import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlcConfigView } from "../../commands/plc";
import { ioMonitorIntervalMs, plcDefaults } from "./plcForm";
import { PlcSettingsController, portsLoadingLingerMs, type PlcSettingsCommands } from "./plcSettingsController";

const savedView: PlcConfigView = {
  ...plcDefaults,
  pc_name: "LINE-3",
  is_configured: true,
  port_name: "COM3",
  station_number: 2,
};

type Answers = Partial<Record<keyof PlcSettingsCommands, (args: any) => unknown>>;

// Every command, overlay switch, alert and emitted change in the order they happened.
function fixture(answers: Answers = {}) {
  const journal: string[] = [];
  const sent: Record<string, any[]> = {};
  const all: Answers = {
    getPlcConfig: () => savedView,
    listPlcSerialPorts: () => [{ name: "COM3", description: "USB-SERIAL CH340" }],
    readPlcIo: () => ({ inputs: [{ name: "X0", on: true }], outputs: [], raw_message: "" }),
    testPlcConnection: () => ({ success: true, message: "PLC answered" }),
    probePlcConnection: () => true,
    ...answers,
  };
  const commands = new Proxy({} as PlcSettingsCommands, {
    get: (_, cmd: string) => async (args: unknown) => {
      journal.push(cmd);
      (sent[cmd] ??= []).push(args);
      const answer = all[cmd as keyof PlcSettingsCommands];
      return answer ? answer(args) : null;
    },
  });
  const stopTest = vi.fn();
  const controller = new PlcSettingsController({
    commands,
    configChanged: async () => void journal.push("config changed"),
    alert: (kind, message) => void journal.push(`${kind}: ${String(message)}`),
    loader: (on) => void journal.push(on ? "overlay on" : "overlay off"),
    t: (key) => `t:${key}`,
  });
  controller.stopTest.current = stopTest;
  return { controller, journal, sent, stopTest, reads: () => journal.filter((e) => e === "readPlcIo").length };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

async function loaded(answers: Answers = {}) {
  const f = fixture(answers);
  await f.controller.load();
  f.journal.length = 0;
  return f;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("PLC settings: loading", () => {
  it("reads the settings and the ports under the overlay and shows a stored XINJE corrected", async () => {
    const f = fixture({ getPlcConfig: () => ({ ...savedView, brand: "xinje_mitsubishi", protocol: "computer_link", port_name: "COM9" }) });
    await f.controller.load();
    expect(f.journal).toEqual(["overlay on", "getPlcConfig", "listPlcSerialPorts", "overlay off"]);
    const c = f.controller;
    expect([c.pcName, c.configured]).toEqual(["LINE-3", true]);
    expect(c.form).toMatchObject({ brand: "xinje_mitsubishi", protocol: "modbus_rtu", port_name: "COM9" });
    expect(c.latestForm.current).toBe(c.form);
    expect(c.choices).toEqual(["COM9", "COM3 (USB-SERIAL CH340)"]);
    expect(c.portMissing).toBe(true);
    expect(c.snapshot.inputs).toHaveLength(16);
  });

  it("alerts a refused load and keeps the form", async () => {
    const f = fixture({ getPlcConfig: () => Promise.reject("Settings folder unreadable") });
    await f.controller.load();
    expect(f.journal.filter((e) => !e.startsWith("list"))).toEqual(["overlay on", "getPlcConfig", "error: Settings folder unreadable", "overlay off"]);
    expect([f.controller.configured, f.controller.form]).toEqual([false, plcDefaults]);
  });

  it("keeps the port list's refresh mark a moment after the answer", async () => {
    const f = await loaded({ listPlcSerialPorts: () => [{ name: "/dev/ttyUSB0", description: "" }] });
    const refreshing = f.controller.refreshPorts();
    expect(f.controller.portsLoading).toBe(true);
    await refreshing;
    expect(f.controller.choices).toEqual(["COM3", "/dev/ttyUSB0"]);
    expect(f.controller.portsLoading).toBe(true);
    vi.advanceTimersByTime(portsLoadingLingerMs);
    expect(f.controller.portsLoading).toBe(false);
  });

  it("closing stops the monitor, the trigger test and the PLC connection", async () => {
    const f = await loaded();
    f.controller.toggleMonitor();
    await flush();
    f.controller.close();
    expect(f.controller.monitorOn).toBe(false);
    expect(f.stopTest).toHaveBeenCalledOnce();
    expect(f.journal.at(-1)).toBe("stopPlcConnection");
    const reads = f.reads();
    vi.advanceTimersByTime(ioMonitorIntervalMs * 4);
    expect(f.reads()).toBe(reads);
  });
  it("closing a column that is not monitoring redraws nothing", async () => {
    const f = fixture();
    const redraw = vi.fn();
    f.controller.subscribe(redraw);
    f.controller.close();
    await flush();
    expect(redraw).not.toHaveBeenCalled();
    expect(f.journal).toEqual(["stopPlcConnection"]);
  });
});

describe("PLC settings: refusals before any command", () => {
  const notConfigured = "information: PLC is not configured for this PC (Unknown). Please Save settings first.";
  it.each<[string, (c: PlcSettingsController) => unknown, string]>([
    ["Test Connection", (c) => c.testConnection(), notConfigured],
    ["Read I/O Once", (c) => c.readIoOnce(), notConfigured],
    ["Start Monitor", (c) => c.toggleMonitor(), notConfigured],
    ["Force without an alert output", (c) => c.force(true), "information: t:plc.testAlertNeedEnable"],
  ])("%s on a PC without settings", async (_, act, alert) => {
    const f = fixture();
    await act(f.controller);
    expect(f.journal).toEqual([alert]);
  });

  it.each<[string, (c: PlcSettingsController) => unknown, string]>([
    ["Save", (c) => c.save(), "information: Stop monitoring before saving."],
    ["Test Connection", (c) => c.testConnection(), "information: Stop monitoring before test connection."],
    ["Read I/O Once", (c) => c.readIoOnce(), "information: Already monitoring. Watch the lamps below."],
  ])("%s while the monitor runs", async (_, act, alert) => {
    const f = await loaded();
    f.controller.toggleMonitor();
    await flush();
    f.journal.length = 0;
    await act(f.controller);
    expect(f.journal).toEqual([alert]);
  });

  it("starts no monitor during the trigger test or without a port", async () => {
    const f = await loaded();
    f.controller.setTestRunning(true);
    expect(f.controller.portInUse).toBe(true);
    f.controller.toggleMonitor();
    f.controller.setTestRunning(false);
    f.controller.update({ port_name: "  " });
    f.controller.toggleMonitor();
    expect(f.journal).toEqual(["information: Stop trigger test before I/O monitor.", "error: COM port is required"]);
    expect(f.controller.monitorOn).toBe(false);
  });
});

describe("PLC settings: the buttons", () => {
  it("saves the port as its name, then tells the other pages, then says so", async () => {
    const f = await loaded();
    f.controller.update({ port_name: "COM3 (USB-SERIAL CH340)" });
    await f.controller.save();
    expect(f.journal).toEqual(["overlay on", "savePlcConfig", "config changed", "success: PLC settings saved for LINE-3 (station 2).", "overlay off"]);
    expect(f.sent.savePlcConfig[0].config.port_name).toBe("COM3");
    expect(f.controller.form.port_name).toBe("COM3");
  });

  it("a refused save leaves the PC not configured and tells no page", async () => {
    const f = fixture({ savePlcConfig: () => Promise.reject("Configuration folder is read-only") });
    await f.controller.save();
    expect(f.journal).toEqual(["overlay on", "savePlcConfig", "error: Configuration folder is read-only", "overlay off"]);
    expect(f.controller.configured).toBe(false);
  });

  it.each<[string, Answers["testPlcConnection"], string[], string]>([
    ["an answer", () => ({ success: true, message: "PLC answered" }), ["testPlcConnection", "probePlcConnection", "success: PLC answered"], "PLC answered"],
    ["no answer", () => ({ success: false, message: "No reply in 1500 ms" }), ["testPlcConnection", "error: No reply in 1500 ms"], "No reply in 1500 ms"],
    ["a refusal", () => Promise.reject("Port COM3 is busy"), ["testPlcConnection", "error: Port COM3 is busy"], "Port COM3 is busy"],
  ])("Test Connection with %s shows its text beside the form", async (_, answer, journal, shown) => {
    const f = await loaded({ testPlcConnection: answer });
    await f.controller.testConnection();
    expect(f.journal).toEqual(["overlay on", ...journal, "overlay off"]);
    expect(f.controller.testText).toBe(shown);
  });

  it("Read I/O Once reads under the overlay and says a failure as it is", async () => {
    const f = await loaded({ readPlcIo: () => Promise.reject("Timeout") });
    await f.controller.readIoOnce();
    expect(f.journal).toEqual(["overlay on", "readPlcIo", "error: Timeout", "overlay off"]);
    expect(f.controller.monitorError).toBe("Timeout");
  });

  it.each<[boolean, string]>([
    [true, "success: Forced Y5 ON (motor/buzzer)."],
    [false, "success: Forced Y5 OFF."],
  ])("Force %s sets the alert output", async (on, alert) => {
    const f = await loaded();
    f.controller.update({ use_alert_io: true, alert_io: "Y5" });
    await f.controller.force(on);
    expect(f.journal).toEqual(["setPlcAlertIo", alert]);
    expect(f.sent.setPlcAlertIo[0]).toMatchObject({ on, config: { alert_io: "Y5" } });
  });
});

describe("PLC settings: the I/O monitor", () => {
  it("reads at once and then every period, one read at a time, counting the polls", async () => {
    let answer: (value: unknown) => void = () => {};
    const f = await loaded({ readPlcIo: () => new Promise((resolve) => (answer = resolve)) });
    f.controller.toggleMonitor();
    expect(f.reads()).toBe(1);
    vi.advanceTimersByTime(ioMonitorIntervalMs * 3);
    expect(f.reads()).toBe(1);
    answer({ inputs: [{ name: "X7", on: true }], outputs: [], raw_message: "" });
    await flush();
    expect(f.controller.pollCount).toBe(1);
    expect(f.controller.snapshot.inputs[0]).toEqual({ name: "X7", on: true });
    vi.advanceTimersByTime(ioMonitorIntervalMs);
    expect(f.reads()).toBe(2);
  });

  it("stops on a failed read and says so once", async () => {
    const f = await loaded({ readPlcIo: () => Promise.reject("CRC error") });
    f.controller.toggleMonitor();
    await flush();
    expect(f.controller.monitorOn).toBe(false);
    expect(f.journal).toEqual(["readPlcIo", "error: Monitor stopped: CRC error"]);
    vi.advanceTimersByTime(ioMonitorIntervalMs * 4);
    expect(f.reads()).toBe(1);
  });

  it("Stop Monitor ends the polling; a new start counts from zero", async () => {
    const f = await loaded();
    f.controller.toggleMonitor();
    await flush();
    vi.advanceTimersByTime(ioMonitorIntervalMs);
    await flush();
    expect(f.controller.pollCount).toBe(2);
    f.controller.toggleMonitor();
    vi.advanceTimersByTime(ioMonitorIntervalMs * 4);
    expect(f.reads()).toBe(2);
    f.controller.toggleMonitor();
    expect(f.controller.pollCount).toBe(0);
  });
});

describe("PLC settings: the form", () => {
  it("a new brand brings its points and a snapshot of them", async () => {
    const f = await loaded();
    f.controller.setIoLabel(3, "Door");
    f.controller.chooseBrand("xinje_mitsubishi");
    const c = f.controller;
    expect(c.form).toMatchObject({ brand: "xinje_mitsubishi", protocol: "modbus_rtu" });
    expect(c.form.io_labels.find((l) => l.name === "X3")?.label).toBe("Door");
    expect(c.snapshot.outputs.at(-1)?.name).toBe("Y17");
    c.chooseBrand("fx2n_14mr");
    c.chooseProtocol("computer_link");
    expect(c.latestForm.current).toMatchObject({ brand: "fx2n_14mr", protocol: "computer_link" });
  });

  it("redraws an edit at once and a run of other changes once", async () => {
    const f = await loaded();
    const redraw = vi.fn();
    f.controller.subscribe(redraw);
    f.controller.update({ station_number: 3 });
    expect(redraw).toHaveBeenCalledOnce();
    f.controller.setTestRunning(true);
    f.controller.setTestRunning(false);
    expect(redraw).toHaveBeenCalledOnce();
    await flush();
    expect(redraw).toHaveBeenCalledTimes(2);
  });
});
