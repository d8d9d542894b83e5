// The state and the flow of the PLC settings column, apart from React: loading and saving the
// form, the port list, the connection test, the I/O monitor and the forced alert output. The
// column renders what it holds and redraws on every change.
import type { PlcBrand, PlcConfig, PlcConfigView, PlcIoSnapshot, PlcProtocol, PlcTestResult, SerialPortInfo } from "../../commands/plc";
import { runBusyTask } from "../../root/busyTask";
import { errorText, type HandleOpenAlertDialog, type HandleOpenLoader } from "../../root/types";
import {
  correctedXinje,
  emptyIoSnapshot,
  ioMonitorIntervalMs,
  plcDefaults,
  plcFormForSend,
  portChoices,
  portListed,
  viewToPlcForm,
  withBrand,
  withProtocol,
} from "./plcForm";
import { RedrawSignal } from "../../widgets/redrawSignal";

// The refresh mark of the port list stays this long after the answer, so that it is seen.
export const portsLoadingLingerMs = 400;

export interface PlcSettingsCommands {
  getPlcConfig(): Promise<PlcConfigView>;
  listPlcSerialPorts(): Promise<SerialPortInfo[]>;
  probePlcConnection(): Promise<unknown>;
  readPlcIo(args: { config: PlcConfig }): Promise<PlcIoSnapshot>;
  savePlcConfig(args: { config: PlcConfig }): Promise<unknown>;
  setPlcAlertIo(args: { on: boolean; config?: PlcConfig | null }): Promise<unknown>;
  stopPlcConnection(): Promise<unknown>;
  testPlcConnection(args: { config: PlcConfig }): Promise<PlcTestResult>;
}

export interface PlcSettingsDeps {
  commands: PlcSettingsCommands;
  // Tells the other pages that this PC's PLC settings changed.
  configChanged(): Promise<unknown>;
  alert: HandleOpenAlertDialog;
  loader: HandleOpenLoader;
  t(key: string): string;
  now?: () => Date;
}

export class PlcSettingsController {
  pcName = "";
  configured = false;
  form: PlcConfig = plcDefaults;
  choices: string[] = [];
  listedPorts: SerialPortInfo[] = [];
  portsLoading = false;
  snapshot: PlcIoSnapshot = emptyIoSnapshot("fx2n_14mr");
  testText = "";
  monitorOn = false;
  monitorError = "";
  pollCount = 0;
  lastPoll = "";
  testRunning = false;

  // What the trigger sum test reads when it acts: the form as it is at that moment.
  readonly latestForm: { readonly current: PlcConfig };
  // The trigger sum test puts its stop here; closing the column calls it.
  readonly stopTest: { current: (() => void) | null } = { current: null };

  private readInFlight = false;
  private monitorTimer: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => Date;

  constructor(private readonly deps: PlcSettingsDeps) {
    this.now = deps.now ?? (() => new Date());
    const controller = this;
    this.latestForm = {
      get current() {
        return controller.form;
      },
    };
  }

  private readonly redraw = new RedrawSignal();
  subscribe = this.redraw.subscribe;
  getVersion = this.redraw.getVersion;

  // The column went away: the monitor stops polling.
  dispose(): void {
    this.stopPolling();
  }

  get notConfiguredText(): string {
    return `PLC is not configured for this PC (${this.pcName === "" ? "Unknown" : this.pcName}). Please Save settings first.`;
  }

  // A saved port that this PC does not list any more.
  get portMissing(): boolean {
    return this.configured && this.form.port_name.trim() !== "" && !portListed(this.listedPorts, this.form.port_name);
  }

  // Save and Force wait while the monitor or the trigger test uses the port.
  get portInUse(): boolean {
    return this.monitorOn || this.testRunning;
  }

  // ---- opening and closing

  async load(): Promise<void> {
    const { commands } = this.deps;
    await this.busy(async () => {
      const [view, ports] = await Promise.all([commands.getPlcConfig(), commands.listPlcSerialPorts()]);
      this.pcName = view.pc_name;
      this.configured = view.is_configured;
      const loaded = correctedXinje(viewToPlcForm(view));
      this.form = loaded;
      this.listedPorts = ports;
      this.choices = portChoices(ports, loaded.port_name);
      this.snapshot = emptyIoSnapshot(loaded.brand);
      this.testText = "";
      this.monitorError = "";
      this.lastPoll = "";
      this.pollCount = 0;
      this.changed();
    });
  }

  close(): void {
    this.stopMonitor();
    this.stopTest.current?.();
    void this.deps.commands.stopPlcConnection().catch(() => {});
  }

  // ---- the form

  // An edit redraws before the event ends, so that a typed field keeps its caret.
  chooseBrand(brand: PlcBrand): void {
    this.form = withBrand(this.form, brand);
    this.snapshot = emptyIoSnapshot(this.form.brand);
    this.redrawNow();
  }

  chooseProtocol(protocol: PlcProtocol): void {
    this.form = withProtocol(this.form, protocol);
    this.redrawNow();
  }

  update(change: Partial<PlcConfig>): void {
    this.form = { ...this.form, ...change };
    this.redrawNow();
  }

  setIoLabel(index: number, label: string): void {
    this.update({ io_labels: this.form.io_labels.map((entry, i) => (i === index ? { ...entry, label } : entry)) });
  }

  setTestRunning = (running: boolean): void => {
    this.testRunning = running;
    this.changed();
  };

  async refreshPorts(): Promise<void> {
    this.portsLoading = true;
    this.changed();
    try {
      const ports = await this.deps.commands.listPlcSerialPorts();
      this.listedPorts = ports;
      this.choices = portChoices(ports, this.form.port_name);
    } catch (error) {
      this.deps.alert("error", errorText(error));
    } finally {
      this.changed();
      setTimeout(() => {
        this.portsLoading = false;
        this.changed();
      }, portsLoadingLingerMs);
    }
  }

  // ---- the buttons

  async save(): Promise<void> {
    if (this.monitorOn) return this.deps.alert("information", "Stop monitoring before saving.");
    const config = plcFormForSend(this.form);
    await this.busy(async () => {
      await this.deps.commands.savePlcConfig({ config });
      this.form = config;
      this.configured = true;
      this.changed();
      await this.deps.configChanged();
      this.deps.alert("success", `PLC settings saved for ${this.pcName === "" ? "this PC" : this.pcName} (station ${config.station_number}).`);
    });
  }

  async testConnection(): Promise<void> {
    if (this.monitorOn) return this.deps.alert("information", "Stop monitoring before test connection.");
    if (!this.isConfiguredGuard()) return;
    const config = plcFormForSend(this.form);
    await this.busy(
      async () => {
        this.testText = "";
        this.changed();
        const result = await this.deps.commands.testPlcConnection({ config });
        this.testText = result.message;
        this.changed();
        if (result.success) await this.deps.commands.probePlcConnection().catch(() => {});
        this.deps.alert(result.success ? "success" : "error", result.message);
      },
      (error) => {
        this.testText = errorText(error);
        this.changed();
        this.deps.alert("error", errorText(error));
      },
    );
  }

  async readIoOnce(): Promise<void> {
    if (this.monitorOn) return this.deps.alert("information", "Already monitoring. Watch the lamps below.");
    if (!this.isConfiguredGuard()) return;
    await this.busy(() => this.readOnce());
  }

  toggleMonitor(): void {
    if (this.monitorOn) return this.stopMonitor();
    if (this.testRunning) return this.deps.alert("information", "Stop trigger test before I/O monitor.");
    if (!this.isConfiguredGuard()) return;
    if (this.form.port_name.trim() === "") return this.deps.alert("error", "COM port is required");
    this.monitorError = "";
    this.pollCount = 0;
    this.monitorOn = true;
    this.changed();
    void this.readOnce();
    this.monitorTimer = setInterval(() => {
      if (this.monitorOn && !this.readInFlight) void this.readOnce();
    }, ioMonitorIntervalMs);
  }

  async force(on: boolean): Promise<void> {
    const config = plcFormForSend(this.form);
    if (!config.use_alert_io || config.alert_io.trim() === "") return this.deps.alert("information", this.deps.t("plc.testAlertNeedEnable"));
    try {
      await this.deps.commands.setPlcAlertIo({ on, config });
      this.deps.alert("success", on ? `Forced ${config.alert_io} ON (motor/buzzer).` : `Forced ${config.alert_io} OFF.`);
    } catch (error) {
      this.deps.alert("error", errorText(error));
    }
  }

  // ---- inside

  // One read of the I/O snapshot; a failure while monitoring stops the monitor.
  private async readOnce(): Promise<void> {
    if (this.readInFlight) return;
    this.readInFlight = true;
    try {
      const answer = await this.deps.commands.readPlcIo({ config: this.form });
      this.snapshot = answer;
      this.monitorError = "";
      this.pollCount += 1;
      this.lastPoll = this.now().toLocaleTimeString();
    } catch (error) {
      const text = errorText(error);
      this.monitorError = text;
      if (this.monitorOn) {
        this.stopMonitor();
        this.deps.alert("error", `Monitor stopped: ${text}`);
      } else {
        this.deps.alert("error", text);
      }
    } finally {
      this.readInFlight = false;
      this.changed();
    }
  }

  private stopMonitor(): void {
    this.stopPolling();
    if (!this.monitorOn) return;
    this.monitorOn = false;
    this.changed();
  }

  private stopPolling(): void {
    if (this.monitorTimer !== null) clearInterval(this.monitorTimer);
    this.monitorTimer = null;
  }

  private isConfiguredGuard(): boolean {
    if (this.configured) return true;
    this.deps.alert("information", this.notConfiguredText);
    return false;
  }

  private busy(task: () => Promise<unknown>, onFailure?: (error: unknown) => void): Promise<void> {
    return runBusyTask(this.deps.loader, this.deps.alert, task, onFailure);
  }

  private redrawNow(): void {
    this.redraw.now();
  }

  private changed(): void {
    this.redraw.soon();
  }
}
