// The state and the flow of the 2D scan page, apart from React: loading a batch, one scan after
// the other, the warnings, the saves and the PLC trigger check. The page renders what it holds
// and redraws on every change.
import type { BarcodeMatrixRow, BatchRow } from "../../commands/station";
import type { ScannedWarnCriteria, ScannedWarnSound } from "../../commands/settings";
import { runBusyTask, type TaskFailure } from "../../root/busyTask";
import type { AlertKind } from "../../root/types";
import { nowTimestamp } from "../../widgets/pageState";
import { defaultWarnOrder, defaultWarnSound, normalizePlcAlert } from "../../settings/warnSound";
import { FILE_OPEN_PERIOD_MS, FileOpenCheck, type FileOpenCommands } from "./fileOpenCheck";
import { PlcAlertPulse, browserTimers, type Timers } from "./plcAlertPulse";
import { saveOnline, saveScanRow, saveScanTable, type SaveTarget, type ScanSaveCommands } from "./scanSaves";
import type { ScanRules, Segment } from "./scanRules";
import { NO_2D_LABEL, ScanTable } from "./scanTable";
import { TriggerCheck, type TriggerSettings } from "./triggerCheck";
import { networkCode, wedgeChange, wedgeEnter, type WedgeState } from "./wedgeInput";
import { RedrawSignal } from "../../widgets/redrawSignal";

export const SAVED_TEXT = "Saving data successfully.";
const ANGLE_FAILED = "Angle is failed";
const DIALOG_STATUSES = [ANGLE_FAILED, "Duplicate QR Code"];

export interface ScanCommands extends ScanSaveCommands, FileOpenCommands {
  getDataBatchSn(args: { value: string }): Promise<BatchRow[]>;
  readLogFile(): Promise<BatchRow[]>;
  getDataentryForm0390(): Promise<BarcodeMatrixRow[]>;
  readTbBarcodeMatrix(): Promise<BarcodeMatrixRow[]>;
  readJsonLimitFile(args: { filename: string }): Promise<unknown>;
  getScannedWarnCriteria(): Promise<ScannedWarnCriteria>;
  getScannedWarnSound(): Promise<ScannedWarnSound>;
  setPlcAlertIo(on: boolean): Promise<unknown>;
  stopPlcConnection(): Promise<unknown>;
}

export interface ScanPageDeps {
  commands: ScanCommands;
  rules: ScanRules;
  isDatabaseOnline(): boolean;
  alert(kind: AlertKind, message: unknown): void;
  loader(on: boolean): void;
  t(key: string, values?: Record<string, string | number>): string;
  playWarningSound(): void;
  setWarnSound(sound: ScannedWarnSound): void;
  setUnsaved(on: boolean): void;
  focusScan(selectText: boolean): void;
  now?: () => Date;
  timers?: Timers;
}

interface Rescan {
  rows: BatchRow[];
  time: string;
}

const text = (value: unknown) => (value === null || value === undefined ? "" : String(value));

export class ScanController {
  batchNumber = "";
  loaded: BatchRow[] | null = null;
  digit = 0;
  segments: Segment[] = [];
  serials: string[] = [];
  angleLimits: unknown = {};
  order: readonly string[] = defaultWarnOrder;
  plcAlertMap: Record<string, boolean> = normalizePlcAlert(null);
  mismatchAlert = true;
  scanText = "";
  shownAngle: number = 0;
  readonly table = new ScanTable();
  autoLoad = true;
  operator = "";
  // Bumped at every refused save, so that the field shakes again.
  operatorShake = 0;
  angleRetryCode: string | null = null;
  warnings: string[] = [];
  rescan: Rescan | null = null;
  askDropRows = false;
  failedHidden = false;

  readonly fileOpen: FileOpenCheck;
  readonly trigger: TriggerCheck;
  readonly alertOutput: PlcAlertPulse;

  private readonly wedge: WedgeState = { noLabelHandled: false };
  private queue: { code: string; keepFocus: boolean }[] = [];
  private processing = false;
  private stores: Promise<void> = Promise.resolve();
  // A per-row store that failed while Save Data waited for the queue; Save reports it, not success.
  private failedStore: { error: unknown } | null = null;
  private fileOpenTimer: unknown = null;
  private closed = false;
  private readonly now: () => Date;
  private readonly timers: Timers;

  constructor(private readonly deps: ScanPageDeps) {
    this.now = deps.now ?? (() => new Date());
    this.timers = deps.timers ?? browserTimers;
    this.fileOpen = new FileOpenCheck(deps.commands, () => deps.rules.todayRecordFileName(this.now()), () => this.now().getTime());
    this.alertOutput = new PlcAlertPulse((on) => void deps.commands.setPlcAlertIo(on).catch(() => {}), this.timers);
    this.trigger = new TriggerCheck(
      {
        scanCount: () => this.table.length,
        batchLoaded: () => this.loaded !== null,
        onMismatchOpened: () => {
          if (this.mismatchAlert) this.alertOutput.pulse();
          deps.playWarningSound();
          deps.focusScan(false);
        },
        onMismatchClosed: () => {
          this.alertOutput.stop();
          deps.focusScan(false);
        },
        changed: () => this.changed(),
      },
      this.timers,
    );
  }

  private readonly redraw = new RedrawSignal();
  subscribe = this.redraw.subscribe;
  getVersion = this.redraw.getVersion;

  get record(): BatchRow | undefined {
    return this.loaded?.[0];
  }

  get recordId(): string {
    return text(this.record?.["ID"]);
  }

  close(): void {
    this.closed = true;
    this.queue = [];
    this.stopFileOpenTimer();
    this.trigger.dispose();
    this.redraw.clear();
  }

  // ---- settings

  async readWarnSettings(): Promise<void> {
    try {
      const [criteria, sound] = await Promise.all([
        this.deps.commands.getScannedWarnCriteria(),
        this.deps.commands.getScannedWarnSound(),
      ]);
      this.order = Array.isArray(criteria?.order) ? criteria.order : defaultWarnOrder;
      this.plcAlertMap = normalizePlcAlert(criteria?.plc_alert);
      this.mismatchAlert = criteria?.plc_alert_trigger_mismatch !== false;
      this.deps.setWarnSound(sound ?? defaultWarnSound);
    } catch {
      this.order = defaultWarnOrder;
      this.plcAlertMap = normalizePlcAlert(null);
      this.mismatchAlert = true;
      this.deps.setWarnSound(defaultWarnSound);
    }
    this.changed();
  }

  async readLimits(): Promise<void> {
    try {
      const answer = await this.deps.commands.readJsonLimitFile({ filename: "limit.json" });
      if (answer !== null && typeof answer === "object" && "Angle" in answer) {
        this.angleLimits = (answer as { Angle: unknown }).Angle;
      }
    } catch {
      // The limits stay as they were.
    }
  }

  setTriggerSettings(settings: TriggerSettings): void {
    this.trigger.setSettings(settings);
  }

  // ---- fields

  setBatchNumber(value: string): void {
    // A loaded batch keeps its number: later rows must not be filed under another batch.
    if (this.loaded) return;
    this.batchNumber = value.trim();
    this.changed();
  }

  setOperator(value: string): void {
    this.operator = value.trim().slice(0, 10);
    this.changed();
  }

  setAutoLoad(on: boolean): void {
    // Switching in the middle of a batch would send its earlier rows twice, or never.
    if (this.table.length > 0) return;
    this.autoLoad = on;
    this.changed();
  }

  toggleFailedCounter(): void {
    this.failedHidden = !this.failedHidden;
    this.changed();
  }

  // ---- scan sources

  typed(value: string): void {
    this.scanText = value;
    this.changed();
    for (const code of wedgeChange(value, this.loaded !== null, this.wedge)) this.processScan(code, false);
  }

  enter(): void {
    for (const code of wedgeEnter(this.scanText, this.loaded !== null, this.wedge)) this.processScan(code, false);
  }

  network(payload: unknown): void {
    const code = networkCode(payload);
    if (code === null) return;
    this.scanText = code;
    this.changed();
    if (this.loaded) this.processScan(code, true);
  }

  // ---- one scan

  processScan(scanned: string, keepFocus: boolean): void {
    if (!this.loaded || this.closed) return;
    if (this.processing) {
      this.queue.push({ code: scanned, keepFocus });
      return;
    }
    this.processing = true;
    try {
      this.scanOne(scanned.trim(), keepFocus);
    } finally {
      this.processing = false;
    }
    const next = this.queue.shift();
    if (next) this.processScan(next.code, true);
  }

  private scanOne(code: string, keepFocus: boolean): void {
    if (code === "") return;
    const now = this.now();
    const open = this.fileOpen.state;
    if (open && !open.ok) {
      this.deps.alert("error", open.message);
      void this.refreshFileOpen();
      return;
    }
    if (this.fileOpen.isStale(now.getTime())) void this.refreshFileOpen();

    const record = this.record!;
    const exposure = this.deps.rules.exposureMinutes(text(record["Oven Time Out Record"]), now);
    const wasEmpty = this.table.length === 0;
    let codeProper = code;
    let status = NO_2D_LABEL;
    if (code !== NO_2D_LABEL) {
      const outcome = this.deps.rules.checkScan(code, {
        angleRetryCode: this.angleRetryCode,
        digit: this.digit,
        isDuplicateCode: (c) => this.table.hasCode(c),
        exposureMinutes: exposure,
        angleLimits: this.angleLimits,
        segments: this.segments,
        serials: this.serials,
        loadedRows: this.loaded!,
        order: this.order,
      });
      codeProper = outcome.code;
      status = outcome.status;
      if (outcome.angle !== null) this.shownAngle = outcome.angle;
      this.warn(outcome.status, outcome.message, outcome.check);
    }
    const row = this.table.append({
      code: codeProper,
      batchNumber: this.batchNumber,
      ovenTimestamp: text(record["Oven Time Out Record"]),
      timestamp: nowTimestamp(now),
      exposureMinutes: exposure,
      status,
    });
    if (code !== NO_2D_LABEL) {
      if (codeProper === this.angleRetryCode) this.angleRetryCode = null;
      else if (status === ANGLE_FAILED) this.angleRetryCode = codeProper;
    }
    if (wasEmpty) this.deps.setUnsaved(true);
    this.scanText = "";
    if (!keepFocus) this.deps.focusScan(false);
    if (this.autoLoad) {
      // Started by the new row alone: a later change of the database status stores nothing again.
      // One row's stores after the other's, so the last-scan columns end on the latest scan.
      const target = this.saveTarget();
      this.stores = this.stores
        .then(() => saveScanRow(this.deps.commands, row, target))
        .catch((error) => {
          this.failedStore = { error };
          this.deps.alert("error", this.storeFailureText(error));
        });
    }
    this.trigger.compare();
  }

  private warn(status: string, message: string | undefined, check: string | undefined): void {
    if (status === "PASS" || status === "") {
      if (!this.trigger.mismatch.open) this.alertOutput.stop();
      return;
    }
    if (check && this.plcAlertMap[check]) this.alertOutput.pulse();
    if (message === undefined || message === "") return;
    if (DIALOG_STATUSES.includes(status)) {
      this.deps.playWarningSound();
      this.warnings = [...this.warnings, message];
    } else {
      this.deps.alert("warn", message);
    }
  }

  closeWarnings(): void {
    this.warnings = [];
    this.alertOutput.stop();
    this.deps.focusScan(true);
    this.changed();
  }

  private saveTarget(): SaveTarget {
    return {
      online: saveOnline(this.deps.isDatabaseOnline(), this.recordId),
      id: this.recordId,
      recordBatchNumber: text(this.record?.["Batch Number"]),
      operator: this.operator,
      fileName: this.deps.rules.todayRecordFileName(this.now()),
    };
  }

  // ---- record-file open check

  async refreshFileOpen(): Promise<void> {
    if (!this.loaded) return;
    await this.fileOpen.refresh();
    this.changed();
  }

  private startFileOpenTimer(): void {
    this.stopFileOpenTimer();
    const tick = () => {
      if (this.closed || !this.loaded) return;
      void this.refreshFileOpen();
      this.fileOpenTimer = this.timers.setTimeout(tick, FILE_OPEN_PERIOD_MS);
    };
    tick();
  }

  private stopFileOpenTimer(): void {
    if (this.fileOpenTimer === null) return;
    this.timers.clearTimeout(this.fileOpenTimer);
    this.fileOpenTimer = null;
  }

  // ---- "Get Data"

  getData(): void {
    if (this.batchNumber === "") return;
    if (this.table.length > 0) {
      this.askDropRows = true;
      this.changed();
      return;
    }
    void this.fetchBatch();
  }

  answerDropRows(drop: boolean): void {
    this.askDropRows = false;
    this.changed();
    if (drop) void this.fetchBatch();
  }

  private async fetchBatch(): Promise<void> {
    const wanted = this.batchNumber;
    await this.busy(async () => {
      const rows = this.deps.isDatabaseOnline()
        ? await this.deps.commands.getDataBatchSn({ value: wanted })
        : (await this.deps.commands.readLogFile()).filter((row) => row["Batch Number"] === wanted);
      if (!rows || rows.length === 0) {
        this.dropBatch();
        return;
      }
      const first = rows[0];
      if (!this.deps.rules.hasRecordedTime(first["Oven Time Out Record"])) {
        this.dropBatch();
        this.serials = [];
        this.scanText = "";
        this.deps.alert("error", this.deps.t("op0500.noOven"));
        return;
      }
      if (this.deps.rules.hasRecordedTime(first["EXP_TIME_Last 2DSCAN"])) {
        this.rescan = { rows, time: text(first["EXP_TIME_Last 2DSCAN"]).trim() };
        this.changed();
        return;
      }
      await this.loadScanBatch(rows);
    }, (error) => this.deps.alert("error", this.deps.rules.getDataFailureText(error)));
  }

  async answerRescan(runAgain: boolean): Promise<void> {
    const kept = this.rescan;
    this.rescan = null;
    this.changed();
    if (!runAgain || !kept) return;
    await this.busy(() => this.loadScanBatch(kept.rows), (error) => this.deps.alert("error", this.deps.rules.errorText(error)));
  }

  async loadScanBatch(rows: BatchRow[]): Promise<void> {
    const record = rows[0];
    const matrices = this.deps.isDatabaseOnline()
      ? await this.deps.commands.getDataentryForm0390()
      : await this.deps.commands.readTbBarcodeMatrix();
    await this.readLimits();
    const layout = this.deps.rules.batchLayout(record, matrices ?? []);
    if (layout.serials) this.serials = layout.serials;
    this.digit = layout.digit;
    this.segments = layout.segments;
    this.loaded = rows;
    this.table.clear();
    this.scanText = "";
    this.angleRetryCode = null;
    this.warnings = [];
    this.queue = [];
    this.fileOpen.clear();
    this.deps.setUnsaved(false);
    this.trigger.reset();
    this.deps.focusScan(false);
    this.startFileOpenTimer();
    this.changed();
  }

  private dropBatch(): void {
    this.loaded = null;
    this.table.clear();
    this.queue = [];
    this.fileOpen.clear();
    this.stopFileOpenTimer();
    this.deps.setUnsaved(false);
    this.trigger.reset();
    this.changed();
  }

  // ---- "Save Data"

  async saveData(): Promise<void> {
    if (this.operator === "") {
      this.operatorShake++;
      this.deps.loader(false);
      this.changed();
      return;
    }
    if (this.trigger.counting && !this.trigger.countsAgree) {
      this.trigger.openMismatch(this.trigger.triggerCount, this.table.length);
      return;
    }
    await this.busy(async () => {
      // A burst of scans can leave the per-row stores behind the page: the summary row goes
      // after them, and only once they all went through.
      const failed = await this.queuedStoresEnded();
      if (failed) throw failed.error;
      await saveScanTable(this.deps.commands, this.table, this.autoLoad, this.saveTarget());
      this.dropBatch();
      this.scanText = "";
      this.batchNumber = "";
      this.deps.commands.stopPlcConnection().catch(() => {});
      this.deps.alert("success", SAVED_TEXT);
    }, (error) => this.deps.alert("error", this.storeFailureText(error)));
  }

  // The failure of a store that was still queued, if one failed.
  private async queuedStoresEnded(): Promise<{ error: unknown } | null> {
    this.failedStore = null;
    await this.stores;
    return this.failedStore;
  }

  private storeFailureText(error: unknown): string {
    return this.deps.rules.recordNotOnPcText(error, this.deps.t("alerts.recordNotOnThisPc"));
  }

  // A task under the busy overlay; the page redraws once the overlay is off, whatever the outcome.
  private async busy(task: () => Promise<unknown>, onFailure: TaskFailure): Promise<void> {
    await runBusyTask(this.deps.loader, this.deps.alert, task, onFailure);
    this.changed();
  }

  private changed(): void {
    this.redraw.soon();
  }
}
