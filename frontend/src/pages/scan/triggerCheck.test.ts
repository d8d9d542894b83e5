import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PlcAlertPulse } from "./plcAlertPulse";
import { readTriggerSettings, TriggerCheck } from "./triggerCheck";

function check(scans = { value: 0 }) {
  const opened: number[] = [];
  const closed: number[] = [];
  const trigger = new TriggerCheck({
    scanCount: () => scans.value,
    batchLoaded: () => true,
    onMismatchOpened: () => opened.push(1),
    onMismatchClosed: () => closed.push(1),
    changed: () => {},
  });
  trigger.setSettings({ active: true, triggerInput: "X7" });
  return { trigger, scans, opened, closed };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("trigger check", () => {
  it("asks once when the counts still differ after 500 ms; double-read sets the triggers to the scans", () => {
    const { trigger, scans, opened } = check();
    scans.value = 4;
    for (let i = 0; i < 5; i++) trigger.addTrigger();
    vi.advanceTimersByTime(499);
    expect(trigger.mismatch.open).toBe(false);
    vi.advanceTimersByTime(1);
    expect(trigger.mismatch).toEqual({ open: true, triggers: 5, scans: 4 });
    trigger.openMismatch(9, 9);
    expect([opened.length, trigger.mismatch.triggers]).toEqual([1, 5]);
    trigger.acceptScans();
    expect([trigger.triggerCount, trigger.countsAgree, trigger.mismatch.open]).toEqual([4, true, false]);
    vi.advanceTimersByTime(1000);
    expect(opened.length).toBe(1);
  });

  it("opens nothing when a scan inside the 500 ms makes the counts equal; missing-for-real keeps the counts", () => {
    const { trigger, scans, opened } = check();
    scans.value = 1;
    trigger.addTrigger();
    trigger.addTrigger();
    vi.advanceTimersByTime(300);
    scans.value = 2;
    trigger.compare();
    vi.advanceTimersByTime(1000);
    expect(opened.length).toBe(0);

    trigger.addTrigger();
    vi.advanceTimersByTime(500);
    trigger.closeMismatch();
    expect([trigger.triggerCount, trigger.mismatch.open]).toEqual([3, false]);
    vi.advanceTimersByTime(5000);
    expect(opened.length).toBe(1);
  });

  it("counts nothing and asks nothing while inactive; going inactive clears the count", () => {
    const { trigger, scans, opened } = check();
    scans.value = 1;
    trigger.addTrigger();
    trigger.addTrigger();
    trigger.setSettings({ active: false, triggerInput: "" });
    vi.advanceTimersByTime(1000);
    expect([trigger.triggerCount, opened.length, trigger.counting]).toEqual([0, 0, false]);
  });

  it.each([
    ["no PLC for this PC", false, {}, { active: false, triggerInput: "" }],
    ["check on with an input", true, { use_trigger_check: true, trigger_input: " X7 " }, { active: true, triggerInput: "X7" }],
    ["input of blanks", true, { use_trigger_check: true, trigger_input: "   " }, { active: false, triggerInput: "" }],
    ["check off", true, { use_trigger_check: false, trigger_input: "X7" }, { active: false, triggerInput: "X7" }],
    ["not configured", true, { is_configured: false, use_trigger_check: true, trigger_input: "X7" }, { active: false, triggerInput: "X7" }],
    ["an input of another type", true, { use_trigger_check: true, trigger_input: 7 }, { active: false, triggerInput: "" }],
  ])("reads the settings: %s", async (_, configured, config, expected) => {
    const settings = await readTriggerSettings({ isPlcConfigured: async () => configured, getPlcConfig: async () => config });
    expect(settings).toEqual(expected);
  });

  it("reads a failing settings call as inactive", async () => {
    const settings = await readTriggerSettings({ isPlcConfigured: async () => true, getPlcConfig: () => Promise.reject("PLC is not configured") });
    expect(settings.active).toBe(false);
  });
});

describe("alert pulse", () => {
  it("keeps the output on until 4000 ms after the last pulse, and stops early only when it switched it on", () => {
    const io: boolean[] = [];
    const alert = new PlcAlertPulse((on) => io.push(on));
    alert.stop();
    expect(io).toEqual([]);
    alert.pulse();
    vi.advanceTimersByTime(2000);
    alert.pulse();
    vi.advanceTimersByTime(3999);
    expect(io).toEqual([true, true]);
    vi.advanceTimersByTime(1);
    expect(io).toEqual([true, true, false]);
    alert.pulse();
    alert.stop();
    vi.advanceTimersByTime(5000);
    expect(io).toEqual([true, true, false, true, false]);
  });
});
