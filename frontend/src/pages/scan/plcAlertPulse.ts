// The PLC alert output as the scan page drives it: a pulse of 4000 ms, restarted by a pulse
// during a pulse, and switched off early only when this page switched it on.

export const ALERT_PULSE_MS = 4000;

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const browserTimers: Timers = {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

export class PlcAlertPulse {
  private on = false;
  private pendingOff: unknown = null;

  constructor(
    private readonly setAlertIo: (on: boolean) => void,
    private readonly timers: Timers = browserTimers,
  ) {}

  get isOn(): boolean {
    return this.on;
  }

  pulse(): void {
    this.cancelPendingOff();
    this.on = true;
    this.setAlertIo(true);
    this.pendingOff = this.timers.setTimeout(() => {
      this.pendingOff = null;
      if (!this.on) return;
      this.on = false;
      this.setAlertIo(false);
    }, ALERT_PULSE_MS);
  }

  stop(): void {
    this.cancelPendingOff();
    if (!this.on) return;
    this.on = false;
    this.setAlertIo(false);
  }

  private cancelPendingOff(): void {
    if (this.pendingOff === null) return;
    this.timers.clearTimeout(this.pendingOff);
    this.pendingOff = null;
  }
}
