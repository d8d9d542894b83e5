// The PLC trigger check of the scan page: trigger pulses counted against scanned rows, and the
// question to the operator when they still disagree after the counts have settled.
import { browserTimers, type Timers } from "./plcAlertPulse";

export const TRIGGER_SETTLE_MS = 500;

export interface TriggerSettings {
  active: boolean;
  triggerInput: string;
}

export const inactiveTrigger: TriggerSettings = { active: false, triggerInput: "" };

export interface PlcTriggerCommands {
  isPlcConfigured(): Promise<boolean>;
  getPlcConfig(): Promise<{ is_configured?: unknown; use_trigger_check?: unknown; trigger_input?: unknown } | null>;
}

// Any failure, or a trigger input of blanks only, leaves the check off.
export async function readTriggerSettings(commands: PlcTriggerCommands): Promise<TriggerSettings> {
  try {
    if ((await commands.isPlcConfigured()) !== true) return inactiveTrigger;
    const config = (await commands.getPlcConfig()) ?? {};
    const triggerInput = typeof config.trigger_input === "string" ? config.trigger_input.trim() : "";
    const configured = config.is_configured === undefined || config.is_configured === true;
    return { active: configured && config.use_trigger_check === true && triggerInput !== "", triggerInput };
  } catch {
    return inactiveTrigger;
  }
}

export interface MismatchDialog {
  open: boolean;
  triggers: number;
  scans: number;
}

export interface TriggerCheckHooks {
  scanCount(): number;
  batchLoaded(): boolean;
  // The mismatch question opened: sound, alert pulse (when switched on), focus.
  onMismatchOpened(): void;
  // The question closed by either answer.
  onMismatchClosed(): void;
  changed(): void;
}

export class TriggerCheck {
  settings: TriggerSettings = inactiveTrigger;
  triggerCount = 0;
  mismatch: MismatchDialog = { open: false, triggers: 0, scans: 0 };
  private pending: unknown = null;

  constructor(
    private readonly hooks: TriggerCheckHooks,
    private readonly timers: Timers = browserTimers,
  ) {}

  get counting(): boolean {
    return this.settings.active && this.hooks.batchLoaded();
  }

  get countsAgree(): boolean {
    return this.triggerCount === this.hooks.scanCount();
  }

  setSettings(settings: TriggerSettings): void {
    this.settings = settings;
    if (!settings.active) this.triggerCount = 0;
    this.compare();
  }

  addTrigger(): void {
    this.triggerCount++;
    this.compare();
  }

  reset(): void {
    this.triggerCount = 0;
    this.cancelPending();
    this.hooks.changed();
  }

  // After every change of the scan count, the trigger count, the settings or the loaded batch.
  compare(): void {
    this.cancelPending();
    if (this.counting && this.hooks.scanCount() > 0 && !this.countsAgree) {
      this.pending = this.timers.setTimeout(() => {
        this.pending = null;
        if (this.counting && !this.countsAgree) this.openMismatch(this.triggerCount, this.hooks.scanCount());
      }, TRIGGER_SETTLE_MS);
    }
    this.hooks.changed();
  }

  openMismatch(triggers: number, scans: number): void {
    if (this.mismatch.open) return;
    this.mismatch = { open: true, triggers, scans };
    this.hooks.onMismatchOpened();
    this.hooks.changed();
  }

  // "PLC double-read": the trigger counted parts twice, so the scans are right.
  acceptScans(): void {
    if (!this.mismatch.open) return;
    this.triggerCount = this.mismatch.scans;
    this.closeMismatch();
    this.compare();
  }

  // "Missing for real", the close button or Escape: the counts stay.
  closeMismatch(): void {
    if (!this.mismatch.open) return;
    this.mismatch = { ...this.mismatch, open: false };
    this.hooks.onMismatchClosed();
    this.hooks.changed();
  }

  dispose(): void {
    this.cancelPending();
  }

  private cancelPending(): void {
    if (this.pending === null) return;
    this.timers.clearTimeout(this.pending);
    this.pending = null;
  }
}
